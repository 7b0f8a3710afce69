/*
 * Checks the crypto wrappers against known answers and edge cases. It covers SHA-256 in one call,
 * in pieces and over files, HMAC-SHA-256, and AES-256-GCM with tamper refusal and error kinds. It
 * also covers ECDSA P-256 verification of openssl signatures from fixture files, random bytes, and
 * constant-time comparison. Local helpers convert between hex and bytes and unwrap the DER
 * encodings openssl writes into the raw forms the verify call takes.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarrix::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads pairs of hex digits; a trailing odd digit is dropped because the loop needs both digits,
// and empty text gives no bytes.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Lower-case, high nibble first, two digits per byte, so results compare directly with the
// expected hex strings.
std::string ToHex(ByteView bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

Bytes Repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

// An open failure is recorded as a test failure but still returns empty bytes, which the later
// size checks then catch.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// SHA-256 examples of FIPS 180-2 and its companion test vectors.
TEST(CryptoTest, Sha256KnownAnswers) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    // Each message is hashed in one call and through Sha256Hasher in 7-byte pieces; 7 does not
    // divide the 64-byte block, so pieces straddle block boundaries.
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(Sha256(AsBytes(c.message))), c.digest) << c.message;
        // The same digest when the message arrives in uneven pieces.
        Sha256Hasher hasher;
        // For the empty message no Update runs at all, so Finish alone must produce the
        // empty-input digest.
        for (std::size_t at = 0; at < c.message.size(); at += 7)
            hasher.Update(AsBytes(std::string_view(c.message).substr(at, 7)));
        EXPECT_EQ(ToHex(hasher.Finish()), c.digest) << c.message;
    }

    // A million 'a' bytes fed as a thousand updates of 1000 bytes cover many full blocks and
    // partial blocks carried between calls.
    Sha256Hasher million;
    const std::string thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i) million.Update(AsBytes(thousand));
    EXPECT_EQ(ToHex(million.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(CryptoTest, Sha256FileReadsInBlocks) {
    Bytes unique(6);
    RandomBytes(unique);
    // A random suffix keeps separate runs from sharing or clobbering one folder.
    const auto folder = std::filesystem::temp_directory_path() / ("quarrix_crypto_test_" + ToHex(unique));
    std::filesystem::create_directories(folder);
    // Empty, exactly one block, and one block and a bit.
    for (const std::size_t size : {std::size_t{0}, kSha256FileBlockSize, kSha256FileBlockSize + 17}) {
        Bytes content(size);
        // A position-dependent pattern, so a block read twice, skipped or out of order changes the
        // digest; the i >> 11 term shifts it again every 2048 bytes.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
        const auto path = folder / ("file_" + std::to_string(size));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        // Sha256File must agree with hashing the whole content in memory at each size, including
        // exactly one block.
        EXPECT_EQ(Sha256File(path), Sha256(content)) << size;
    }
    // A missing file, and a device's name (a file of that name on Linux: the
    // name alone is refused, as Windows would open the serial port).
#ifndef _WIN32
    std::ofstream(folder / "COM1") << "a file";
#endif
    // Both paths must throw runtime_error whose message names the path in its UTF-8 form;
    // returning any digest fails the test.
    for (const auto& unreadable : {folder / "missing", folder / "COM1"}) {
        try {
            Sha256File(unreadable);
            ADD_FAILURE() << "hashed " << unreadable;
        } catch (const std::runtime_error& error) {
            const std::u8string name = unreadable.u8string();
            EXPECT_EQ(error.what(), "Could not read " + std::string(name.begin(), name.end()));
        }
    }
    std::filesystem::remove_all(folder);
}

// RFC 4231 test cases 1 to 7 (case 5 is the 128-bit truncation the relay tags use).
TEST(CryptoTest, HmacSha256KnownAnswers) {
    // Copies the characters without a terminator.
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    Bytes key4;
    // key4 holds the bytes 1 to 25.
    for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<std::uint8_t>(i));
    const struct {
        Bytes key;
        Bytes data;
        const char* mac;
    } cases[] = {
        {Repeat(0x0b, 20), text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {text("Jefe"), text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, Repeat(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Repeat(0x0c, 20), text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {Repeat(0xaa, 131), text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Repeat(0xaa, 131),
         text("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
              "be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        const std::string expected = c.mac;
        // Only as many hex digits as expected are compared, so the 32-digit entry checks the first
        // 128 bits of the full MAC.
        EXPECT_EQ(ToHex(HmacSha256(c.key, c.data)).substr(0, expected.size()), expected);
    }
}

// The AES-256 cases 14 to 16 of the GCM submission's test vectors (case 13, an
// empty text, is refused by design).
TEST(CryptoTest, AesGcmKnownAnswersAndTampering) {
    const char* kKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    const char* kPlain =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
        "57ba637b391aafd255";
    const char* kCipher =
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
        "0abcc9f662898015ad";
    const struct {
        std::string key, nonce, aad, plain, cipher, tag;
    } cases[] = {
        {std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'), "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
        {kKey, "cafebabefacedbaddecaf888", "", kPlain, kCipher, "b094dac5d93471bdec1a502270e3cc6c"},
        {kKey, "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         std::string(kPlain).substr(0, 120), std::string(kCipher).substr(0, 120), "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    // One AesGcm object serves every case in both directions.
    const AesGcm gcm;
    for (const auto& c : cases) {
        // The third case keeps 120 hex digits, 60 bytes, so its text ends partway through a
        // 16-byte block.
        const Bytes key = FromHex(c.key), nonce = FromHex(c.nonce), aad = FromHex(c.aad), plain = FromHex(c.plain),
                    cipher = FromHex(c.cipher), tag = FromHex(c.tag);
        // The caller sizes the outputs: the ciphertext as long as the text and the tag
        // kAesGcmTagSize bytes.
        Bytes sealed(plain.size()), sealedTag(kAesGcmTagSize);
        gcm.Encrypt(key, nonce, aad, plain, sealed, sealedTag);
        EXPECT_EQ(ToHex(sealed), c.cipher);
        EXPECT_EQ(ToHex(sealedTag), c.tag);

        Bytes opened(cipher.size());
        // Decrypt reports the result as a bool rather than throwing.
        EXPECT_TRUE(gcm.Decrypt(key, nonce, aad, cipher, tag, opened));
        EXPECT_EQ(opened, plain);

        // A flipped bit anywhere in what the tag covers is refused.
        const auto refused = [&](Bytes k, Bytes n, Bytes a, Bytes ct, Bytes t) {
            Bytes out(ct.size());
            return !gcm.Decrypt(k, n, a, ct, t, out);
        };
        // Each tampering changes a single input and keeps the others valid, so each refusal comes
        // from that input alone.
        Bytes badTag = tag;
        badTag[15] ^= 1;
        EXPECT_TRUE(refused(key, nonce, aad, cipher, badTag));
        Bytes badNonce = nonce;
        badNonce[0] ^= 0x80;
        EXPECT_TRUE(refused(key, badNonce, aad, cipher, tag));
        Bytes badKey = key;
        badKey[31] ^= 1;
        EXPECT_TRUE(refused(badKey, nonce, aad, cipher, tag));
        Bytes badCipher = cipher;
        badCipher[cipher.size() / 2] ^= 4;
        EXPECT_TRUE(refused(key, nonce, aad, badCipher, tag));
        // Appending one zero byte must also be refused, so the associated data's length matters,
        // not only its content.
        Bytes badAad = aad;
        badAad.push_back(0);
        EXPECT_TRUE(refused(key, nonce, badAad, cipher, tag));
    }

    // Returns the CryptoFailure of the exception Encrypt throws; a call that succeeds is recorded
    // as a test failure and gives kUnavailable only so the lambda has a value to return.
    const auto failure = [&](ByteView key, ByteView plain) {
        Bytes out(plain.size()), tag(kAesGcmTagSize);
        try {
            gcm.Encrypt(key, Bytes(12), {}, plain, out, tag);
        } catch (const CryptoError& error) {
            return error.Failure();
        }
        ADD_FAILURE() << "encrypted";
        return CryptoFailure::kUnavailable;
    };
    // A 16-byte key is refused as kInvalidKey; an empty text with a 32-byte key throws
    // kOperationFailed.
    EXPECT_EQ(failure(Bytes(16), Bytes(16)), CryptoFailure::kInvalidKey);
    EXPECT_EQ(failure(Bytes(32), {}), CryptoFailure::kOperationFailed);
}

// The DER SEQUENCE { INTEGER r, INTEGER s } that openssl writes, as r || s.
Bytes SignatureFromDer(const Bytes& der) {
    // Parsing starts after the SEQUENCE tag and length byte; a long-form length (high bit set)
    // adds its count of length bytes to skip.
    std::size_t at = 2;
    // Any structure it cannot follow gives empty bytes, which the size asserts below then reject.
    if (der.size() < 8 || der[0] != 0x30) return {};
    if (der[1] & 0x80) at += der[1] & 0x7f;
    Bytes pair;
    for (int part = 0; part < 2; ++part) {
        if (at + 2 > der.size() || der[at] != 0x02) return {};
        std::size_t length = der[at + 1];
        at += 2;
        // A DER integer carries a leading zero when its top bit is set, making 33 bytes; leading
        // zeros are stripped down to 32 bytes, and shorter values are left-padded with zeros to
        // exactly 32.
        std::size_t start = at;
        while (length > 32 && der[start] == 0) ++start, --length;
        if (length > 32 || start + length > der.size()) return {};
        pair.insert(pair.end(), 32 - length, 0);
        pair.insert(pair.end(), der.begin() + static_cast<std::ptrdiff_t>(start),
                    der.begin() + static_cast<std::ptrdiff_t>(start + length));
        at = start + length;
    }
    return pair;
}

// The X || Y of a DER SubjectPublicKeyInfo of a P-256 key (it ends with 0x04 X Y).
Bytes PublicKeyFromDer(const Bytes& der) {
    // Requires the uncompressed-point marker 0x04 at 65 bytes from the end and returns the 64
    // coordinate bytes after it; a shorter key or another marker gives empty.
    if (der.size() < 65 || der[der.size() - 65] != 0x04) return {};
    return Bytes(der.end() - 64, der.end());
}

TEST(CryptoTest, EcdsaP256VerifiesSignaturesMadeByOpenssl) {
    const std::filesystem::path fixture = QUARRIX_ECDSA_FIXTURE_DIR;
    const Bytes message = ReadFile(QUARRIX_ECDSA_MESSAGE);
    const Bytes key = PublicKeyFromDer(ReadFile(fixture / "public.der"));
    const Bytes otherKey = PublicKeyFromDer(ReadFile(fixture / "other_public.der"));
    const Bytes signature = SignatureFromDer(ReadFile(fixture / "message.sig"));
    const Bytes signature2 = SignatureFromDer(ReadFile(fixture / "message_2.sig"));
    const Bytes emptySignature = SignatureFromDer(ReadFile(fixture / "empty.sig"));
    // These asserts catch a fixture the helpers could not unwrap, since both return empty on any
    // mismatch.
    ASSERT_EQ(key.size(), kP256PublicKeySize);
    ASSERT_EQ(signature.size(), kP256SignatureSize);
    ASSERT_EQ(emptySignature.size(), kP256SignatureSize);

    const Sha256Digest digest = Sha256(message);
    EXPECT_TRUE(VerifyEcdsaP256(key, digest, signature));
    // Two different signatures of the same message both verify, as ECDSA signing gives a new
    // signature each time.
    EXPECT_TRUE(VerifyEcdsaP256(key, digest, signature2));
    // emptySignature signs the empty message, so it verifies against the digest of no bytes and
    // fails against the fixture message's digest.
    EXPECT_TRUE(VerifyEcdsaP256(key, Sha256({}), emptySignature));

    Bytes changedMessage = message;
    changedMessage.back() ^= 1;
    EXPECT_FALSE(VerifyEcdsaP256(key, Sha256(changedMessage), signature));
    EXPECT_FALSE(VerifyEcdsaP256(otherKey, digest, signature));
    EXPECT_FALSE(VerifyEcdsaP256(key, digest, emptySignature));
    // A bit flipped at the first or last byte of r (0, 31) or of s (32, 63) must break
    // verification.
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
        Bytes changed = signature;
        changed[at] ^= 0x10;
        EXPECT_FALSE(VerifyEcdsaP256(key, digest, changed)) << at;
    }
    // An all-zero r and s, all-0xff values beyond the curve order, and a 63-byte signature each
    // return false rather than throwing.
    EXPECT_FALSE(VerifyEcdsaP256(key, digest, Bytes(64)));
    EXPECT_FALSE(VerifyEcdsaP256(key, digest, Bytes(64, 0xff)));
    EXPECT_FALSE(VerifyEcdsaP256(key, digest, Bytes(signature.begin(), signature.end() - 1)));

    // (1, 1) is not a point of the curve: refused at import (libcrypto, CNG)
    // or at the latest by the verification (Wine imports it).
    Bytes offCurve(64);
    offCurve[31] = 1;
    offCurve[63] = 1;
    // Either outcome passes: false, or a CryptoError of kInvalidKey; any other exception fails the
    // test.
    try {
        EXPECT_FALSE(VerifyEcdsaP256(offCurve, digest, signature));
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.Failure(), CryptoFailure::kInvalidKey);
    }
}

TEST(CryptoTest, RandomBytesDiffer) {
    Bytes a(32), b(32);
    RandomBytes(a);
    RandomBytes(b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, Bytes(32));
    // An empty span is accepted without error.
    RandomBytes({});
}

TEST(CryptoTest, ConstantTimeEqual) {
    const Bytes abc = {1, 2, 3};
    EXPECT_TRUE(ConstantTimeEqual(abc, Bytes{1, 2, 3}));
    // Two empty inputs are equal, and inputs of different lengths are unequal even when one is a
    // prefix of the other.
    EXPECT_TRUE(ConstantTimeEqual({}, {}));
    EXPECT_FALSE(ConstantTimeEqual(abc, Bytes{1, 2, 4}));
    // 0x81 differs from 1 only in the high bit, so every bit of a byte must count.
    EXPECT_FALSE(ConstantTimeEqual(abc, Bytes{0x81, 2, 3}));
    EXPECT_FALSE(ConstantTimeEqual(abc, Bytes{1, 2}));
    EXPECT_FALSE(ConstantTimeEqual(abc, {}));
}

}  // namespace
}  // namespace quarrix::crypto
