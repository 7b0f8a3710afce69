/*
 * Builds a record's key and authenticated data, and seals one text into a record. Sealing draws
 * fresh random key material and a nonce, derives the key from the material and the identifier, and
 * runs AES-GCM over the text and its closing NUL. It then wipes the key and the plain copy.
 */
#include "base/protected_text_record.h"

#include "base/secure_wipe.h"

#include <cstring>
#include <stdexcept>

namespace quarrix::client {
namespace {

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, crypto::kAes256KeySize> ProtectedTextKey(std::uint32_t id, crypto::ByteView keyMaterial) {
    // The unset bytes start as zero and the identifier fills bytes 8 to 11, so each identifier
    // gets its own key from the same material.
    std::uint8_t label[12] = {'Q', 'X', 'P', 'T', '-', 'K', 'E', 'Y'};
    PutLittleEndian32(label + 8, id);
    return crypto::HmacSha256(keyMaterial, label);
}

std::array<std::uint8_t, 12> ProtectedTextAssociatedData(std::uint32_t id, std::uint32_t textLength) {
    std::array<std::uint8_t, 12> data = {'Q', 'X', 'P', 'T'};
    PutLittleEndian32(data.data() + 4, id);
    PutLittleEndian32(data.data() + 8, textLength);
    return data;
}

ProtectedTextRecord SealProtectedText(const crypto::AesGcm& cipher, std::uint32_t id, std::string_view text) {
    if (text.size() >= kProtectedTextBufferSize || text.find('\0') != std::string_view::npos)
        throw std::invalid_argument("Protected text length");
    ProtectedTextRecord record{};
    record.textLength = static_cast<std::uint32_t>(text.size() + 1);
    record.keyMaterialLength = kProtectedTextKeyMaterialSize;
    crypto::RandomBytes(record.nonce);
    crypto::RandomBytes({record.keyMaterial, kProtectedTextKeyMaterialSize});

    // Zero-filled, so "ab" becomes 61 62 00 and textLength 3 covers the NUL.
    std::uint8_t plain[kProtectedTextBufferSize] = {};
    std::memcpy(plain, text.data(), text.size());
    auto key = ProtectedTextKey(id, {record.keyMaterial, record.keyMaterialLength});
    const auto associatedData = ProtectedTextAssociatedData(id, record.textLength);
    cipher.Encrypt(key, record.nonce, associatedData, {plain, record.textLength}, record.cipherText, record.tag);
    SecureWipe(key.data(), key.size());
    SecureWipe(plain, sizeof plain);
    return record;
}

}  // namespace quarrix::client
