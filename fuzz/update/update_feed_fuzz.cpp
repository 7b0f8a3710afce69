// The update feed and the launcher's state file come from outside: the feed
// from a web server (its body is read only after the signature verified, but
// the publisher's tools may still write anything), the state file from
// whatever wrote the installation folder. Both readers either accept the text
// with fields that keep their rules or fail with a message; nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "update/feed.h"
#include "update/feed_text.h"
#include "update/install_state.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A signing key that is a point of the curve (the P-256 generator).
constexpr char kKey[] =
    "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace ge::update;

    try {
        const Feed feed = ReadFeedBody(text);
        Check(IsSimpleName(feed.product) && IsSimpleName(feed.channel));
        Check(!feed.version.empty() && IsPlainText(feed.version, 64) && IsPlainText(feed.notes, 1000));
        Check(!feed.files.empty());
        std::set<std::string> paths;
        for (const FeedFile& file : feed.files) {
            Check(IsSafeRelativePath(file.path) && DecodeHex(file.sha256, 32));
            Check(paths.insert(LowerAscii(file.path)).second);
        }
        for (const auto& [key, digests] : feed.history) {
            Check(!digests.empty() && feed.historyPaths.count(key) == 1);
        }
    } catch (const std::wstring& message) {
        Check(!message.empty());
    }

    // Random bytes never carry a valid signature: the whole reader must fail
    // with a message before it reads the body.
    try {
        ParseFeed(text, kKey);
        Check(false);
    } catch (const std::wstring& message) {
        Check(!message.empty());
    }

    const InstallState state = ParseInstallState(text);
    for (const auto& [key, file] : state.files) {
        Check(key == LowerAscii(file.path) && IsSafeRelativePath(file.path) && DecodeHex(file.sha256, 32));
        Check(file.extraSha256.empty() || DecodeHex(file.extraSha256, 32));
    }
    return 0;
}
