/*
 * Starts the client with a wide command line holding a lone UTF-16 surrogate, which has no UTF-8
 * form, and expects exit code 1 with one error line.
 */
#include <gtest/gtest.h>

#include "support/process.h"
#include "test_lines.h"

namespace quarrix::client {
namespace {

TEST(ClientProgramWindowsTest, UnpairedSurrogateArgumentIsAFatalError) {
    const std::filesystem::path client =
        (test::HelperProgram("app_probe").parent_path() / QUARRIX_CLIENT_PROGRAM).lexically_normal();
    test::ProcessOptions options;
    // Clearing both launcher variables keeps the run from being treated as launched.
    options.unset_env = {"QUARRIX_LAUNCHER", "QUARRIX3_LAUNCHER"};
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    const test::ProcessResult result = test::RunProgramWide(client, {L"--map", L"a" + lone}, options);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(test::Lines(result.err), std::vector<std::string>{"QuarrixClient: Invalid Unicode argument"});
}

}  // namespace
}  // namespace quarrix::client
