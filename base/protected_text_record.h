#pragma once
// The enciphered form of one protected text, as the build tool writes it into
// the program and the store keeps it, one record per page.
//
//   offset  size  field
//        0     4  textLength         deciphered bytes, the closing NUL included (1..512)
//        4     4  keyMaterialLength  bytes of keyMaterial in use (16..256, a multiple of 16)
//        8    12  nonce              AES-GCM nonce
//       20    16  tag                AES-GCM tag
//       36   256  keyMaterial        what the record's key is built from
//      292   512  cipherText         textLength bytes in use
//
// The key is HMAC-SHA256 of the identifier under the key material, and the
// identifier and length are authenticated with the text, so a record moved to
// another identifier or with an altered length does not decipher.

#include "base/crypto.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarrix::client {

inline constexpr std::size_t kProtectedTextBufferSize = 512;
inline constexpr std::size_t kProtectedTextMaxKeyMaterial = 256;
// The key material the build tool draws for each record.
inline constexpr std::size_t kProtectedTextKeyMaterialSize = 32;
// Memory protection works on blocks of this many bytes.
inline constexpr std::size_t kProtectedTextKeyMaterialBlock = 16;

struct ProtectedTextRecord {
    std::uint32_t textLength;
    std::uint32_t keyMaterialLength;
    std::uint8_t nonce[crypto::kAesGcmNonceSize];
    std::uint8_t tag[crypto::kAesGcmTagSize];
    std::uint8_t keyMaterial[kProtectedTextMaxKeyMaterial];
    std::uint8_t cipherText[kProtectedTextBufferSize];
};

// The record's 256-bit key, built from its key material in clear form.
std::array<std::uint8_t, crypto::kAes256KeySize> ProtectedTextKey(std::uint32_t id, crypto::ByteView keyMaterial);

// The data authenticated along with the text: a label, the identifier and the length.
std::array<std::uint8_t, 12> ProtectedTextAssociatedData(std::uint32_t id, std::uint32_t textLength);

// Enciphers `text` and its NUL under fresh key material and nonce from the
// strong random generator. The text must be 0..511 bytes without a NUL.
ProtectedTextRecord SealProtectedText(const crypto::AesGcm& cipher, std::uint32_t id, std::string_view text);

}  // namespace quarrix::client
