/*
 * Verifies and parses the signed update feed. ParseFeed decodes the built-in key and the signature
 * line, hashes every byte after the first line feed with SHA-256, verifies the ECDSA signature,
 * and only then passes the body to ReadFeedBody. Crypto library errors are caught at each step and
 * rethrown as wide-string messages for the user.
 */
#include "update/feed.h"

#include <set>

#include "update/feed_text.h"

#ifndef QUARRIX_UPDATE_SIGNING_KEY
#define QUARRIX_UPDATE_SIGNING_KEY ""
#endif

namespace ge::update {
namespace {

using quarrix::crypto::CryptoError;
using quarrix::crypto::CryptoFailure;

constexpr std::string_view kSignaturePrefix = "signature ";
constexpr std::string_view kFormatLine = "quarrix-update-feed 1";
// Caps how much of a bad line is echoed into an error message.
constexpr std::size_t kQuotedLineLimit = 200;

// Only a missing provider gets its own message; every other start failure is reported generically.
quarrix::crypto::Sha256Hasher StartHasher() {
    try {
        return quarrix::crypto::Sha256Hasher();
    } catch (const CryptoError& error) {
        if (error.Failure() == CryptoFailure::kUnavailable) throw std::wstring(L"Windows cryptography is unavailable: SHA256");
        throw std::wstring(L"Could not start a SHA-256 hash.");
    }
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::wstring QuoteLine(std::string_view line) { return WidenAscii(line.substr(0, kQuotedLineLimit)); }

}  // namespace

std::string SigningKey() { return QUARRIX_UPDATE_SIGNING_KEY; }

Sha256Hash::Sha256Hash() : hasher_(StartHasher()) {}

void Sha256Hash::Update(std::span<const std::uint8_t> bytes) {
    try {
        hasher_.Update(bytes);
    } catch (const CryptoError&) {
        throw std::wstring(L"SHA-256 hashing failed.");
    }
}

quarrix::crypto::Sha256Digest Sha256Hash::Finish() {
    try {
        return hasher_.Finish();
    } catch (const CryptoError&) {
        throw std::wstring(L"SHA-256 hashing failed.");
    }
}

bool VerifyFeedSignature(std::span<const std::uint8_t> signedBytes, std::span<const std::uint8_t> signature,
                         std::span<const std::uint8_t> publicKey) {
    Sha256Hash hash;
    hash.Update(signedBytes);
    const quarrix::crypto::Sha256Digest digest = hash.Finish();
    // Failures other than a bad key or a missing provider return false, so they surface as an
    // invalid signature.
    try {
        return quarrix::crypto::VerifyEcdsaP256(publicKey, digest, signature);
    } catch (const CryptoError& error) {
        if (error.Failure() == CryptoFailure::kInvalidKey)
            throw std::wstring(L"The update signing key in this build is invalid.");
        if (error.Failure() == CryptoFailure::kUnavailable)
            throw std::wstring(L"Windows cryptography is unavailable: ECDSA_P256");
        return false;
    }
}

Feed ParseFeed(std::string_view text, std::string_view keyText) {
    std::vector<std::uint8_t> key;
    // The key is checked before the feed is looked at, so a build with an unusable key rejects
    // every feed the same way.
    if (!DecodeHex(keyText, quarrix::crypto::kP256PublicKeySize, &key))
        throw std::wstring(L"This build has no valid update signing key.");

    const std::size_t firstLineFeed = text.find('\n');
    if (firstLineFeed == std::string_view::npos || !StartsWith(text, kSignaturePrefix))
        throw std::wstring(L"The update feed is not in a supported format.");
    // Everything between the prefix and the first line feed is the signature; a trailing carriage
    // return is dropped so CRLF feeds still decode.
    std::string_view signatureText = text.substr(kSignaturePrefix.size(), firstLineFeed - kSignaturePrefix.size());
    if (!signatureText.empty() && signatureText.back() == '\r') signatureText.remove_suffix(1);
    std::vector<std::uint8_t> signature;
    if (!DecodeHex(signatureText, quarrix::crypto::kP256SignatureSize, &signature))
        throw std::wstring(L"The update feed signature is malformed.");

    // The signed bytes are the raw body, carriage returns included; the hash never sees the
    // signature line.
    const std::string_view body = text.substr(firstLineFeed + 1);
    if (!VerifyFeedSignature(quarrix::crypto::AsBytes(body), signature, key))
        throw std::wstring(
            L"The update feed signature is not valid. The download may be damaged or did not come from the "
            L"publisher.");

    return ReadFeedBody(body);
}

Feed ReadFeedBody(std::string_view body) {
    const std::vector<std::string> lines = SplitLines(body);
    if (lines.empty() || lines.front() != kFormatLine)
        throw std::wstring(
            L"This update feed needs a newer version of this program. Download the latest package manually.");

    Feed feed;
    bool serialValid = false;
    std::set<std::string> filePaths;
    std::vector<std::string> fields;
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank lines and lines starting with '#' are skipped, after SplitLines already removed
        // any trailing carriage return.
        if (line.empty() || line.front() == '#') continue;
        if (StartsWith(line, "file ")) {
            // A line "file replace <64 hex digits> 1234 bin/game.exe" splits into kind, digest and
            // size, leaving the path as the rest, so paths may contain spaces.
            const bool split = SplitFields(std::string_view(line).substr(5), 3, fields, rest);
            std::uint64_t size = 0;
            if (!split || (fields[0] != "replace" && fields[0] != "config") || !DecodeHex(fields[1], 32) ||
                !ParseDecimal(fields[2], size) || !IsSafeRelativePath(rest))
                throw L"The update feed has an invalid file entry: " + QuoteLine(line);
            // Duplicates are found case-insensitively: "Data/a.txt" and "data/A.TXT" collide.
            if (!filePaths.insert(LowerAscii(rest)).second)
                throw L"The update feed lists a file twice: " + WidenAscii(rest);
            feed.files.push_back({rest, fields[1], size, fields[0] == "config"});
        } else if (StartsWith(line, "old ")) {
            if (!SplitFields(std::string_view(line).substr(4), 1, fields, rest) || !DecodeHex(fields[0], 32) ||
                !IsSafeRelativePath(rest))
                throw L"The update feed has an invalid history entry: " + QuoteLine(line);
            const std::string key = LowerAscii(rest);
            // Several "old" lines for one path collect their digests in feed order; historyPaths
            // keeps the spelling of the first, since emplace ignores a key already present.
            feed.history[key].push_back(fields[0]);
            feed.historyPaths.emplace(key, rest);
        } else if (SplitFields(line, 1, fields, rest)) {
            const std::string& name = fields[0];
            if (name == "product") feed.product = rest;
            else if (name == "channel") feed.channel = rest;
            else if (name == "version") feed.version = rest;
            else if (name == "published") feed.published = rest;
            else if (name == "notes") feed.notes = rest;
            else if (name == "serial") serialValid = ParseDecimal(rest, feed.serial);
        }
    }

    // The version must be non-empty while published and notes may be empty; at least one file
    // entry is required.
    if (!IsSimpleName(feed.product) || !IsSimpleName(feed.channel) || feed.version.empty() ||
        !IsPlainText(feed.version, 64) || !IsPlainText(feed.published, 64) || !IsPlainText(feed.notes, 1000) ||
        !serialValid || feed.files.empty())
        throw std::wstring(L"The update feed is missing its product, channel, version, serial or files.");
    return feed;
}

}  // namespace ge::update
