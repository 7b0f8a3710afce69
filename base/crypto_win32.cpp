// The cryptographic primitives on Windows CNG (BCrypt).
#include "base/crypto.h"

#include "base/windows_win32.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quarrix::crypto {
namespace {

// Every error path ends here. The thrown message names the step and prints the NTSTATUS as a
// decimal long. Checks made before any CNG call pass status 0.
[[noreturn]] void Fail(CryptoFailure failure, const char* step, NTSTATUS status) {
    throw CryptoError(failure, std::string("Cryptography operation failed: ") + step + " (status " +
                                   std::to_string(static_cast<long>(status)) + ")");
}

// CNG takes ULONG lengths; larger spans are fed in slices.
constexpr std::size_t kMaxSlice = std::numeric_limits<ULONG>::max() / 2;

// On Windows ULONG is 32 bits, so a larger size_t would wrap when cast. Here it throws
// kOperationFailed instead: a 5 GiB buffer is rejected rather than passed as its low 32 bits.
ULONG UlongLength(std::size_t size, const char* step) {
    if (size > std::numeric_limits<ULONG>::max()) Fail(CryptoFailure::kOperationFailed, step, 0);
    return static_cast<ULONG>(size);
}

// CNG's input pointers are not const-qualified; it never writes through them.
PUCHAR In(ByteView bytes) {
    // An empty view returns the address of this static byte, so CNG always receives a non-null
    // pointer alongside a length of 0.
    static UCHAR empty = 0;
    return bytes.empty() ? &empty : const_cast<PUCHAR>(bytes.data());
}

}  // namespace

// The CNG handles; a named namespace because the Impl classes below hold them.
namespace cng {

// Opens the provider in the constructor and throws kUnavailable on failure, so a constructed
// object always holds an open handle. Copying is deleted so that only one owner closes it.
class AlgorithmHandle {
public:
    AlgorithmHandle(const wchar_t* algorithm, ULONG flags, const char* step) {
        const NTSTATUS status = BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags);
        if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kUnavailable, step, status);
    }
    ~AlgorithmHandle() { BCryptCloseAlgorithmProvider(handle_, 0); }
    AlgorithmHandle(const AlgorithmHandle&) = delete;
    AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Starts null and is filled by a CNG call through Out(). It is destroyed only when set, so a key
// whose creation or import failed has nothing to release.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (handle_ != nullptr) BCryptDestroyKey(handle_);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    BCRYPT_KEY_HANDLE* Out() { return &handle_; }
    BCRYPT_KEY_HANDLE Get() const { return handle_; }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// The only movable handle, because CreateHash returns it by value and Sha256Hasher assigns it into
// its Impl. A move leaves the source null, so the moved-from destructor destroys nothing.
class HashHandle {
public:
    HashHandle() = default;
    ~HashHandle() { Reset(); }
    HashHandle(HashHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    HashHandle& operator=(HashHandle&& other) noexcept {
        // Without this guard, a self-move would destroy the handle in Reset and then take back the
        // null it left behind.
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    void Reset() {
        if (handle_ != nullptr) BCryptDestroyHash(handle_);
        handle_ = nullptr;
    }
    BCRYPT_HASH_HANDLE* Out() { return &handle_; }
    BCRYPT_HASH_HANDLE Get() const { return handle_; }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

// The hash providers are opened once per process and shared by all threads,
// which CNG allows; a failed open is retried by the next call.

}  // namespace cng

namespace {

using cng::AlgorithmHandle;
using cng::HashHandle;
using cng::KeyHandle;

// The providers are opened once and never closed: work on a detached thread
// (a map search, an update check) may still hash while the process exits and
// destroys its statics. The system closes them with the process.
const AlgorithmHandle& Sha256Provider() {
    // The reference is bound to a heap object, so no destructor is registered to run at exit. A
    // constructor throw leaves the static unset.
    static const AlgorithmHandle& provider = *new AlgorithmHandle(BCRYPT_SHA256_ALGORITHM, 0, "SHA-256");
    return provider;
}

// CNG computes HMAC only with a provider opened with BCRYPT_ALG_HANDLE_HMAC_FLAG. Each hash object
// it makes is keyed by the secret passed to CreateHash.
const AlgorithmHandle& HmacSha256Provider() {
    static const AlgorithmHandle& provider =
        *new AlgorithmHandle(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG, "HMAC-SHA256");
    return provider;
}

// SHA-256 passes an empty secret, which In turns into the static byte with length 0. Passing
// nullptr and 0 for the object buffer leaves CNG to allocate the hash object's memory.
HashHandle CreateHash(const AlgorithmHandle& provider, ByteView secret, const char* step) {
    HashHandle hash;
    const NTSTATUS status =
        BCryptCreateHash(provider.Get(), hash.Out(), nullptr, 0, In(secret), UlongLength(secret.size(), step), 0);
    if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kUnavailable, step, status);
    return hash;
}

// Each slice is at most kMaxSlice, half of ULONG's maximum, so the ULONG cast cannot wrap. For
// example, kMaxSlice + 10 bytes makes two calls, one of kMaxSlice and one of 10. Empty data makes
// no call at all.
void HashData(const HashHandle& hash, ByteView data, const char* step) {
    for (std::size_t at = 0; at < data.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, data.size() - at);
        const NTSTATUS status = BCryptHashData(hash.Get(), In(data.subspan(at, n)), static_cast<ULONG>(n), 0);
        if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kOperationFailed, step, status);
    }
}

// The digest is value-initialised and then filled with the full 32-byte result.
Sha256Digest FinishHash(const HashHandle& hash, const char* step) {
    Sha256Digest digest{};
    const NTSTATUS status = BCryptFinishHash(hash.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kOperationFailed, step, status);
    return digest;
}

// The checks run in a fixed order. A wrong key size throws kInvalidKey before the nonce, tag and
// empty-text checks run. Decrypt also calls this, so a bad tag length throws rather than returning
// false.
void CheckGcmArguments(ByteView key, ByteView nonce, ByteView tag, ByteView text) {
    if (key.size() != kAes256KeySize) Fail(CryptoFailure::kInvalidKey, "AES-256 key size", 0);
    if (nonce.size() != kAesGcmNonceSize || tag.size() != kAesGcmTagSize)
        Fail(CryptoFailure::kOperationFailed, "AES-GCM nonce or tag size", 0);
    if (text.empty()) Fail(CryptoFailure::kOperationFailed, "AES-GCM empty text", 0);
}

// The returned struct points into the caller's nonce, associated-data and tag buffers, so these
// must outlive the encrypt or decrypt call. Encrypt passes its output tag buffer for CNG to fill;
// Decrypt passes the expected tag.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO AuthInfo(ByteView nonce, ByteView associatedData, PUCHAR tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = In(nonce);
    info.cbNonce = static_cast<ULONG>(nonce.size());
    info.pbAuthData = In(associatedData);
    info.cbAuthData = UlongLength(associatedData.size(), "AES-GCM");
    info.pbTag = tag;
    info.cbTag = static_cast<ULONG>(kAesGcmTagSize);
    return info;
}

}  // namespace

// Holds only the hash object; the provider it came from is the shared process-wide one.
struct Sha256Hasher::Impl {
    HashHandle hash;
};

// Each hasher gets its own hash object from the shared provider, so separate hashers do not share
// running state.
Sha256Hasher::Sha256Hasher() : impl_(std::make_unique<Impl>()) {
    impl_->hash = CreateHash(Sha256Provider(), {}, "SHA-256");
}

Sha256Hasher::~Sha256Hasher() = default;
// Moving transfers the impl_ pointer, leaving the source with a null impl_. Update and Finish
// dereference impl_, so they must not be called on a moved-from hasher.
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

// Can be called any number of times with any size; HashData slices large spans.
void Sha256Hasher::Update(ByteView data) {
    HashData(impl_->hash, data, "SHA-256");
}

Sha256Digest Sha256Hasher::Finish() {
    return FinishHash(impl_->hash, "SHA-256");
}

Sha256Digest Sha256(ByteView data) {
    Sha256Hasher hasher;
    hasher.Update(data);
    return hasher.Finish();
}

// A fresh keyed hash object is made on each call and destroyed when it returns, so concurrent
// calls share only the provider.
Sha256Digest HmacSha256(ByteView key, ByteView data) {
    const HashHandle hash = CreateHash(HmacSha256Provider(), key, "HMAC-SHA256");
    HashData(hash, data, "HMAC-SHA256");
    return FinishHash(hash, "HMAC-SHA256");
}

// Each AesGcm opens its own AES provider rather than a shared one. The constructor sets the GCM
// chaining mode on this handle, and that setting belongs to the provider handle.
struct AesGcm::Impl {
    AlgorithmHandle provider{BCRYPT_AES_ALGORITHM, 0, "AES-GCM"};

    // A key object is built from the raw key bytes on each Encrypt or Decrypt call. The key size
    // was already checked by CheckGcmArguments.
    void MakeKey(ByteView key, KeyHandle& out) const {
        const NTSTATUS status = BCryptGenerateSymmetricKey(provider.Get(), out.Out(), nullptr, 0, In(key),
                                                           static_cast<ULONG>(key.size()), 0);
        if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kInvalidKey, "AES-GCM key", status);
    }
};

// sizeof kGcm counts the whole wide string, including its terminating null.
AesGcm::AesGcm() : impl_(std::make_unique<Impl>()) {
    static const wchar_t kGcm[] = BCRYPT_CHAIN_MODE_GCM;
    const NTSTATUS status = BCryptSetProperty(impl_->provider.Get(), BCRYPT_CHAINING_MODE,
                                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kGcm)), sizeof kGcm, 0);
    if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kUnavailable, "AES-GCM", status);
}

AesGcm::~AesGcm() = default;

// GCM adds no padding, so the ciphertext is exactly as long as the plaintext. Only the first
// plainText.size() bytes of cipherText are written, and the tag goes into the tag buffer through
// the mode info.
void AesGcm::Encrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView plainText,
                     MutableByteView cipherText, MutableByteView tag) const {
    CheckGcmArguments(key, nonce, tag, plainText);
    if (cipherText.size() < plainText.size()) Fail(CryptoFailure::kOperationFailed, "AES-GCM output size", 0);
    KeyHandle keyHandle;
    impl_->MakeKey(key, keyHandle);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(nonce, associatedData, tag.data());
    ULONG written = 0;
    const NTSTATUS status =
        BCryptEncrypt(keyHandle.Get(), In(plainText), UlongLength(plainText.size(), "AES-GCM"), &info, nullptr, 0,
                      cipherText.data(), UlongLength(plainText.size(), "AES-GCM"), &written, 0);
    // Fewer bytes written than the plaintext length is treated as a failure, just like a bad
    // status.
    if (!BCRYPT_SUCCESS(status) || written != plainText.size())
        Fail(CryptoFailure::kOperationFailed, "AES-GCM", status);
}

// Argument errors still throw, but a failed decryption returns false, so callers can tell bad data
// from misuse.
bool AesGcm::Decrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView cipherText, ByteView tag,
                     MutableByteView plainText) const {
    CheckGcmArguments(key, nonce, tag, cipherText);
    if (plainText.size() < cipherText.size()) Fail(CryptoFailure::kOperationFailed, "AES-GCM output size", 0);
    KeyHandle keyHandle;
    impl_->MakeKey(key, keyHandle);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(nonce, associatedData, In(tag));
    ULONG written = 0;
    // Every failure here (a tag mismatch above all) means the data does not decipher.
    const NTSTATUS status =
        BCryptDecrypt(keyHandle.Get(), In(cipherText), UlongLength(cipherText.size(), "AES-GCM"), &info, nullptr, 0,
                      plainText.data(), UlongLength(cipherText.size(), "AES-GCM"), &written, 0);
    return BCRYPT_SUCCESS(status) && written == cipherText.size();
}

// A wrong-sized public key throws kInvalidKey, while a wrong-sized signature simply fails
// verification. The digest is verified as given, with no further hashing. A provider is opened for
// each call.
bool VerifyEcdsaP256(ByteView publicKey, const Sha256Digest& digest, ByteView signature) {
    if (publicKey.size() != kP256PublicKeySize) Fail(CryptoFailure::kInvalidKey, "P-256 public key size", 0);
    if (signature.size() != kP256SignatureSize) return false;
    const AlgorithmHandle provider(BCRYPT_ECDSA_P256_ALGORITHM, 0, "ECDSA P-256");

    // BCRYPT_ECCKEY_BLOB: the magic "ECS1", the coordinate size, then X and Y.
    std::uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + kP256PublicKeySize];
    // 32 is the byte length of one P-256 coordinate. CNG reads the kP256PublicKeySize bytes after
    // the header as X followed by Y.
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob, &header, sizeof header);
    std::memcpy(blob + sizeof header, publicKey.data(), publicKey.size());
    KeyHandle key;
    const NTSTATUS imported =
        BCryptImportKeyPair(provider.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.Out(), blob, sizeof blob, 0);
    // A key that CNG will not import throws rather than returning false.
    if (!BCRYPT_SUCCESS(imported)) Fail(CryptoFailure::kInvalidKey, "P-256 public key", imported);

    const NTSTATUS verified =
        BCryptVerifySignature(key.Get(), nullptr, const_cast<PUCHAR>(digest.data()), static_cast<ULONG>(digest.size()),
                              In(signature), static_cast<ULONG>(signature.size()), 0);
    // Any non-success status, a mismatched signature included, yields false.
    return BCRYPT_SUCCESS(verified);
}

// Uses the system-preferred generator with no algorithm handle. Output is filled in kMaxSlice
// chunks, as HashData does, and an empty view makes no call.
void RandomBytes(MutableByteView out) {
    for (std::size_t at = 0; at < out.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, out.size() - at);
        const NTSTATUS status =
            BCryptGenRandom(nullptr, out.data() + at, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) Fail(CryptoFailure::kOperationFailed, "random bytes", status);
    }
}

// StartDetachedTask calls this at the end of every detached task; on this implementation it has
// nothing to free.
void ReleaseThreadState() noexcept {
    // CNG keeps nothing per thread.
}

}  // namespace quarrix::crypto
