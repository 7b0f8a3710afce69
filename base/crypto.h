#pragma once
// The client's cryptographic primitives, on the operating system's provider:
// Windows CNG (BCrypt) in the Windows build, OpenSSL's libcrypto in the native
// build, so that portable code runs the same real paths on both.
//
// Users: map and update file checks (SHA-256), the update feed (ECDSA P-256),
// the relay provider (HMAC-SHA256, random nonces), the protected text store
// (AES-256-GCM). All functions may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarrix::crypto {

using ByteView = std::span<const std::uint8_t>;
using MutableByteView = std::span<std::uint8_t>;

inline ByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kAesGcmNonceSize = 12;
inline constexpr std::size_t kAesGcmTagSize = 16;

// An uncompressed P-256 point without its 0x04 prefix: X then Y, 32 bytes each, big-endian.
inline constexpr std::size_t kP256PublicKeySize = 64;
// The plain r || s form (32 bytes each, big-endian), as CNG produces and takes it.
inline constexpr std::size_t kP256SignatureSize = 64;

enum class CryptoFailure {
    kUnavailable,      // the provider or algorithm could not be opened
    kInvalidKey,       // the provider refused the key
    kOperationFailed,  // an operation on an open provider failed
};

// What every function here throws when the platform fails it; callers with
// their own failure texts translate by Failure().
class CryptoError : public std::runtime_error {
public:
    CryptoError(CryptoFailure failure, const std::string& message);
    CryptoFailure Failure() const noexcept { return failure_; }

private:
    CryptoFailure failure_;
};

Sha256Digest Sha256(ByteView data);

// Incremental SHA-256: Update any number of times, then Finish once.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void Update(ByteView data);
    Sha256Digest Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The file's SHA-256, read in blocks of kSha256FileBlockSize bytes. A file that
// cannot be opened or read throws std::runtime_error "Could not read " + path.
inline constexpr std::size_t kSha256FileBlockSize = 1024 * 1024;
Sha256Digest Sha256File(const std::filesystem::path& path);

Sha256Digest HmacSha256(ByteView key, ByteView data);

// AES-256 in GCM mode with a 96-bit nonce and a 128-bit tag. The provider is
// opened by the constructor (CryptoError kUnavailable) and closed by the
// destructor; one object may serve several threads at once. The text must not
// be empty (CryptoError kOperationFailed): not every CNG implementation computes
// the tag of an empty text, so neither build takes one.
class AesGcm {
public:
    AesGcm();
    ~AesGcm();
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    // Writes plainText.size() bytes of cipher text and the tag. `cipherText`
    // must hold at least plainText.size() bytes.
    void Encrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView plainText, MutableByteView cipherText,
                 MutableByteView tag) const;

    // Deciphers into `plainText` (at least cipherText.size() bytes) and checks
    // the tag. False when the data does not authenticate; `plainText` may then
    // hold deciphered bytes, which the caller wipes. A key the provider refuses
    // throws CryptoError kInvalidKey.
    [[nodiscard]] bool Decrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView cipherText, ByteView tag,
                               MutableByteView plainText) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Checks an ECDSA P-256 signature over a SHA-256 digest. False for any
// signature that does not verify, malformed ones included. A public key that
// is not a point of the curve throws CryptoError kInvalidKey.
[[nodiscard]] bool VerifyEcdsaP256(ByteView publicKey, const Sha256Digest& digest, ByteView signature);

// Fills the bytes from the system's cryptographically strong generator.
void RandomBytes(MutableByteView out);

// Frees what the cryptography keeps for the calling thread (OpenSSL's error
// queue and thread state on Linux; nothing on Windows). A thread that may
// still be ending when the process exits calls it when its work is done: the
// state would otherwise go with the thread's exit, which the process's own
// exit may cut short. Any later call on the thread sets the state up again.
void ReleaseThreadState() noexcept;

// Compares two byte strings in time that depends only on their lengths; for
// tags and signatures.
[[nodiscard]] bool ConstantTimeEqual(ByteView a, ByteView b);

}  // namespace quarrix::crypto
