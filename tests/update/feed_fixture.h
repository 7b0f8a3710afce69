#pragma once
// Helpers of the update tests: the feeds signed by openssl at build time, and
// the message that a call of ge::update throws.

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace ge::update::test {

// A file of the signed-feed folder: key.txt, good.feed, crlf.feed, ...
inline std::string Fixture(const char* name) {
    return quarrix::test::ReadFile(std::filesystem::path(QUARRIX_FEED_FIXTURE_DIR) / name);
}

// The wide-text message the call throws, or "" when it returns.
template <typename Call>
std::wstring Failure(Call call) {
    try {
        call();
    } catch (const std::wstring& message) {
        return message;
    }
    return {};
}

}  // namespace ge::update::test
