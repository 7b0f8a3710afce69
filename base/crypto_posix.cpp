// The cryptographic primitives on OpenSSL's libcrypto (3.0 or later).
#include "base/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace quarrix::crypto {
namespace {

// libcrypto is set up before anything of it runs, without its cleanup at
// exit: work on a detached thread (a map search, an update check) may still
// be using it while the process exits, and a cleanup then would tear the
// library down under it. The system takes the memory back with the process.
[[maybe_unused]] const bool kLibraryReady = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Clears this thread's OpenSSL error queue before throwing, so the failed call leaves no entries
// behind on the thread; the step text names what failed.
[[noreturn]] void Fail(CryptoFailure failure, const char* step) {
    ERR_clear_error();
    throw CryptoError(failure, std::string("Cryptography operation failed: ") + step);
}

}  // namespace

// The OpenSSL object owners; a named namespace because the Impl classes below
// hold them.
namespace evp {

// Each deleter hands its pointer to the matching OpenSSL free function, so the unique_ptr aliases
// below release their object on every way out, including throws from Fail.
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct SignatureDeleter {
    void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};

struct MacContextDeleter {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacContextDeleter>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter>;
using Signature = std::unique_ptr<ECDSA_SIG, SignatureDeleter>;

// Algorithms are fetched from the provider once per process: an implicit
// fetch on every call costs more than hashing a short message. A failed fetch
// is retried by the next call. A fetched algorithm is never freed, like the
// library itself (kLibraryReady).
template <typename T, T* (*Fetch)(OSSL_LIB_CTX*, const char*, const char*), void (*Free)(T*)>
class Fetched {
public:
    // Fetches from the default library context with no property query. A null result throws
    // kUnavailable, so a constructed Fetched always holds an algorithm.
    explicit Fetched(const char* name) : algorithm_(Fetch(nullptr, name, nullptr)) {
        if (algorithm_ == nullptr) Fail(CryptoFailure::kUnavailable, name);
    }
    // Runs for the cipher held by value in AesGcm::Impl when its AesGcm is destroyed; the objects
    // made with new below never reach it.
    ~Fetched() { Free(algorithm_); }
    Fetched(const Fetched&) = delete;
    Fetched& operator=(const Fetched&) = delete;
    T* Get() const { return algorithm_; }

private:
    T* algorithm_;
};

}  // namespace evp

namespace {

using evp::MdContext;
using evp::MacContext;
using evp::CipherContext;
using evp::Pkey;
using evp::PkeyContext;
using evp::Signature;
using evp::Fetched;

// libcrypto takes int lengths; larger spans are fed in slices.
constexpr std::size_t kMaxSlice = INT_MAX / 2;

// Fail throws, so the cast is reached only for sizes up to INT_MAX; every kMaxSlice slice and the
// 16-byte tag pass.
int IntLength(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        Fail(CryptoFailure::kOperationFailed, "length");
    return static_cast<int>(size);
}


// The function-local static is initialised once, thread-safely, on the first successful call and
// refers to a heap object that is never deleted. If the constructor throws, the static stays
// uninitialised and the next call fetches again.
const EVP_MD* Sha256Algorithm() {
    static const auto& sha256 = *new Fetched<EVP_MD, EVP_MD_fetch, EVP_MD_free>("SHA2-256");
    return sha256.Get();
}

// The same once-per-process pattern as Sha256Algorithm, for the HMAC MAC algorithm.
EVP_MAC* HmacAlgorithm() {
    static const auto& hmac = *new Fetched<EVP_MAC, EVP_MAC_fetch, EVP_MAC_free>("HMAC");
    return hmac.Get();
}

// A wrong key size is kInvalidKey; a wrong nonce or tag size, or empty text, is kOperationFailed.
// Both callers run these checks before any context is created.
void CheckGcmArguments(ByteView key, ByteView nonce, ByteView tag, ByteView text) {
    if (key.size() != kAes256KeySize) Fail(CryptoFailure::kInvalidKey, "AES-256 key size");
    if (nonce.size() != kAesGcmNonceSize || tag.size() != kAesGcmTagSize)
        Fail(CryptoFailure::kOperationFailed, "AES-GCM nonce or tag size");
    if (text.empty()) Fail(CryptoFailure::kOperationFailed, "AES-GCM empty text");
}

}  // namespace

struct Sha256Hasher::Impl {
    MdContext context;
};

// The context is created and initialised here, so a hasher that exists is ready for Update; either
// failure throws kUnavailable.
Sha256Hasher::Sha256Hasher() : impl_(std::make_unique<Impl>()) {
    impl_->context.reset(EVP_MD_CTX_new());
    if (!impl_->context) Fail(CryptoFailure::kUnavailable, "SHA-256");
    if (EVP_DigestInit_ex(impl_->context.get(), Sha256Algorithm(), nullptr) != 1)
        Fail(CryptoFailure::kUnavailable, "SHA-256");
}

// A move hands impl_ over and leaves the source's impl_ null, so a moved-from hasher must not be
// updated or finished.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::Update(ByteView data) {
    // An empty span returns before libcrypto, so its pointer is never passed.
    if (data.empty()) return;
    if (EVP_DigestUpdate(impl_->context.get(), data.data(), data.size()) != 1)
        Fail(CryptoFailure::kOperationFailed, "SHA-256");
}

Sha256Digest Sha256Hasher::Finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    // Any failure, or a digest length other than 32 bytes, throws kOperationFailed.
    if (EVP_DigestFinal_ex(impl_->context.get(), digest.data(), &size) != 1 || size != digest.size())
        Fail(CryptoFailure::kOperationFailed, "SHA-256");
    return digest;
}

Sha256Digest Sha256(ByteView data) {
    Sha256Hasher hasher;
    hasher.Update(data);
    return hasher.Finish();
}

// Each call gets a fresh MAC context, so concurrent calls share only the fetched HMAC algorithm.
Sha256Digest HmacSha256(ByteView key, ByteView data) {
    MacContext context(EVP_MAC_CTX_new(HmacAlgorithm()));
    if (!context) Fail(CryptoFailure::kUnavailable, "HMAC-SHA256");
    // A writable array, because OSSL_PARAM_construct_utf8_string takes a non-const char*. The size
    // 0 lets OpenSSL measure the string itself.
    char digest[] = "SHA2-256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key or empty data is passed as a pointer to this byte with length 0, so an empty
    // span's pointer never reaches libcrypto.
    static const std::uint8_t kEmpty = 0;
    Sha256Digest mac{};
    std::size_t size = 0;
    if (EVP_MAC_init(context.get(), key.empty() ? &kEmpty : key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(context.get(), data.empty() ? &kEmpty : data.data(), data.size()) != 1 ||
        EVP_MAC_final(context.get(), mac.data(), &size, mac.size()) != 1 || size != mac.size())
        Fail(CryptoFailure::kOperationFailed, "HMAC-SHA256");
    return mac;
}

struct AesGcm::Impl {
    // Fetched when the AesGcm is constructed, so an unavailable AES-256-GCM throws kUnavailable
    // there. Each call builds its own cipher context, which lets one object serve several threads.
    Fetched<EVP_CIPHER, EVP_CIPHER_fetch, EVP_CIPHER_free> cipher{"AES-256-GCM"};
};

AesGcm::AesGcm() : impl_(std::make_unique<Impl>()) {}

AesGcm::~AesGcm() = default;

void AesGcm::Encrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView plainText,
                     MutableByteView cipherText, MutableByteView tag) const {
    CheckGcmArguments(key, nonce, tag, plainText);
    if (cipherText.size() < plainText.size()) Fail(CryptoFailure::kOperationFailed, "AES-GCM output size");
    // A null context and a refused init both throw kInvalidKey.
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), impl_->cipher.Get(), nullptr, key.data(), nonce.data()) != 1)
        Fail(CryptoFailure::kInvalidKey, "AES-GCM key");
    // written is not read. GCM outputs exactly as many bytes as it takes in, so each slice's
    // output lands at the same offset as its input.
    int written = 0;
    // Associated data goes in with a null output pointer, before any text, as GCM requires.
    for (std::size_t at = 0; at < associatedData.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, associatedData.size() - at);
        if (EVP_EncryptUpdate(context.get(), nullptr, &written, associatedData.data() + at, IntLength(n)) != 1)
            Fail(CryptoFailure::kOperationFailed, "AES-GCM");
    }
    // Example: a 2 GiB text (2147483648 bytes) is fed as two slices of 1073741823 bytes and a last
    // slice of 2.
    for (std::size_t at = 0; at < plainText.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, plainText.size() - at);
        if (EVP_EncryptUpdate(context.get(), cipherText.data() + at, &written, plainText.data() + at, IntLength(n)) !=
            1)
            Fail(CryptoFailure::kOperationFailed, "AES-GCM");
    }
    // For GCM, Final writes no bytes; the array only gives it somewhere to point. The tag can be
    // read only after Final.
    std::uint8_t last[16];
    if (EVP_EncryptFinal_ex(context.get(), last, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, IntLength(tag.size()), tag.data()) != 1)
        Fail(CryptoFailure::kOperationFailed, "AES-GCM");
}

bool AesGcm::Decrypt(ByteView key, ByteView nonce, ByteView associatedData, ByteView cipherText, ByteView tag,
                     MutableByteView plainText) const {
    // The same checks as Encrypt, so an empty cipher text throws instead of returning false.
    CheckGcmArguments(key, nonce, tag, cipherText);
    if (plainText.size() < cipherText.size()) Fail(CryptoFailure::kOperationFailed, "AES-GCM output size");
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), impl_->cipher.Get(), nullptr, key.data(), nonce.data()) != 1)
        Fail(CryptoFailure::kInvalidKey, "AES-GCM key");
    // Any failure past the key set-up counts as data that does not decipher.
    const auto Outcome = [](bool result) {
        ERR_clear_error();
        return result;
    };
    int written = 0;
    for (std::size_t at = 0; at < associatedData.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, associatedData.size() - at);
        if (EVP_DecryptUpdate(context.get(), nullptr, &written, associatedData.data() + at, IntLength(n)) != 1)
            return Outcome(false);
    }
    for (std::size_t at = 0; at < cipherText.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, cipherText.size() - at);
        if (EVP_DecryptUpdate(context.get(), plainText.data() + at, &written, cipherText.data() + at, IntLength(n)) !=
            1)
            return Outcome(false);
    }
    // The tag is copied: the control call takes a non-const pointer.
    std::uint8_t expected[kAesGcmTagSize];
    std::copy(tag.begin(), tag.end(), expected);
    // The expected tag must be set before Final, which is where it is compared.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, sizeof expected, expected) != 1) return Outcome(false);
    std::uint8_t last[16];
    // Final returns 1 only when the computed tag matches. plainText already holds the deciphered
    // bytes either way.
    return Outcome(EVP_DecryptFinal_ex(context.get(), last, &written) == 1);
}

bool VerifyEcdsaP256(ByteView publicKey, const Sha256Digest& digest, ByteView signature) {
    // A key of the wrong length throws, while a signature of the wrong length only returns false.
    if (publicKey.size() != kP256PublicKeySize) Fail(CryptoFailure::kInvalidKey, "P-256 public key size");
    if (signature.size() != kP256SignatureSize) return false;

    std::uint8_t point[1 + kP256PublicKeySize];
    // The public key parameter takes the SEC1 encoding, so the 0x04 prefix goes before X || Y.
    point[0] = 0x04;  // uncompressed point
    std::copy(publicKey.begin(), publicKey.end(), point + 1);
    PkeyContext importContext(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!importContext) Fail(CryptoFailure::kUnavailable, "ECDSA P-256");
    // Writable for the same non-const parameter constructor as in HmacSha256.
    char group[] = "prime256v1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* rawKey = nullptr;
    // Builds a public-only EC key on the named group; a failure here throws kInvalidKey.
    if (EVP_PKEY_fromdata_init(importContext.get()) != 1 ||
        EVP_PKEY_fromdata(importContext.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1)
        Fail(CryptoFailure::kInvalidKey, "P-256 public key");
    Pkey key(rawKey);
    PkeyContext verifyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!verifyContext) Fail(CryptoFailure::kUnavailable, "ECDSA P-256");
    // The public check rejects a point that is not on the curve, as the header's kInvalidKey rule
    // requires.
    if (EVP_PKEY_public_check(verifyContext.get()) != 1) Fail(CryptoFailure::kInvalidKey, "P-256 public key");

    // libcrypto takes the DER form of (r, s).
    Signature pair(ECDSA_SIG_new());
    if (!pair) Fail(CryptoFailure::kOperationFailed, "ECDSA P-256");
    // r and s are the two 32-byte big-endian halves of the signature; BN_bin2bn allocates a new
    // number for each.
    BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
    // On success ECDSA_SIG_set0 takes ownership of r and s, so they are freed only on this failure
    // path; BN_free accepts null.
    if (r == nullptr || s == nullptr || ECDSA_SIG_set0(pair.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        Fail(CryptoFailure::kOperationFailed, "ECDSA P-256");
    }
    unsigned char* der = nullptr;
    // i2d_ECDSA_SIG allocates the DER buffer; it is copied into a vector so that OPENSSL_free can
    // release it at once.
    const int derSize = i2d_ECDSA_SIG(pair.get(), &der);
    if (derSize <= 0) Fail(CryptoFailure::kOperationFailed, "ECDSA P-256");
    std::vector<std::uint8_t> derSignature(der, der + derSize);
    OPENSSL_free(der);

    if (EVP_PKEY_verify_init(verifyContext.get()) != 1) Fail(CryptoFailure::kUnavailable, "ECDSA P-256");
    // EVP_PKEY_verify returns 1 for a valid signature, 0 for an invalid one and a negative value
    // on error; anything but 1 counts as false.
    const bool valid = EVP_PKEY_verify(verifyContext.get(), derSignature.data(), derSignature.size(), digest.data(),
                                       digest.size()) == 1;
    // A refused signature leaves entries on this thread's error queue.
    ERR_clear_error();
    return valid;
}

void RandomBytes(MutableByteView out) {
    // Filled in slices of at most kMaxSlice bytes; an empty span makes no call at all.
    for (std::size_t at = 0; at < out.size(); at += kMaxSlice) {
        const std::size_t n = std::min(kMaxSlice, out.size() - at);
        if (RAND_bytes(out.data() + at, IntLength(n)) != 1) Fail(CryptoFailure::kOperationFailed, "random bytes");
    }
}

void ReleaseThreadState() noexcept {
    // OPENSSL_thread_stop frees this thread's libcrypto state; the library sets it up again on the
    // thread's next call.
    OPENSSL_thread_stop();
}

}  // namespace quarrix::crypto
