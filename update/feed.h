#pragma once
// The signed update feed: a text file whose first line is an ECDSA P-256
// signature ("signature " + 128 lower-case hex digits, r then s) over the
// SHA-256 of every byte after that line. The body names the product, channel
// and the offered release with its files; it is read only after the signature
// verified, so a changed byte anywhere fails as a bad signature.
//
// Everything in ge::update throws its failure as the message itself, a
// std::wstring, not an exception object; callers catch that type.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.h"

namespace ge::update {

struct FeedFile {
    std::string path;    // relative, "/"-separated, as written in the feed
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t size = 0;
    bool config = false;  // kind "config"; false for "replace"
};

struct Feed {
    std::string product;
    std::string channel;
    std::string version;
    std::string published;
    std::string notes;
    std::uint64_t serial = 0;
    std::vector<FeedFile> files;
    // Earlier digests by lower-cased path, in feed order, and each path in the
    // letter case it first appeared in.
    std::map<std::string, std::vector<std::string>> history;
    std::map<std::string, std::string> historyPaths;
};

// The largest feed file the client downloads or reads.
inline constexpr std::uint64_t kFeedSizeLimit = 4 * 1024 * 1024;

// The publisher's public key built into this program: 128 lower-case hex
// digits (X then Y of a P-256 point), or empty when the build carries none,
// which switches the update check off.
std::string SigningKey();

// Checks the signature, then reads the body; throws the first failure.
Feed ParseFeed(std::string_view text, std::string_view keyText);

// The body of a feed whose signature verified (every byte after the first
// line feed); throws the first malformed line or missing field.
Feed ReadFeedBody(std::string_view body);

// True when the 64-byte r||s signature over SHA-256(signedBytes) verifies
// under the 64-byte X||Y key; throws when the check cannot be made or the
// key is not a point of the curve.
bool VerifyFeedSignature(std::span<const std::uint8_t> signedBytes, std::span<const std::uint8_t> signature,
                         std::span<const std::uint8_t> publicKey);

// SHA-256 over any number of pieces. The constructor throws when the provider
// cannot be opened or the hash not started; Update and Finish throw "SHA-256
// hashing failed.".
class Sha256Hash {
public:
    Sha256Hash();
    void Update(std::span<const std::uint8_t> bytes);
    quarrix::crypto::Sha256Digest Finish();

private:
    quarrix::crypto::Sha256Hasher hasher_;
};

}  // namespace ge::update
