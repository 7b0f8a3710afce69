// The frame profiler's machine: a counter that moves forward at a known rate,
// and profile files that are only ever made new.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/frame_profiler.h"
#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

TEST(ProfilePlatform, CountsForwardAndMakesOnlyNewFiles) {
    ProfilePlatform& platform = SystemProfilePlatform();
    EXPECT_GT(platform.CounterFrequency(), 0u);
    const std::uint64_t first = platform.Counter();
    EXPECT_GE(platform.Counter(), first);

    const test::TempDir folder;
    const std::filesystem::path path = folder / "p.jsonl";
    {
        std::unique_ptr<ProfileFile> file = platform.CreateNewFile(path);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->Write("{\"event\":\"header\"}\n"));
        // Readable while the profile writes it; a second profile is refused.
        EXPECT_EQ(test::ReadFile(path), "{\"event\":\"header\"}\n");
        EXPECT_EQ(platform.CreateNewFile(path), nullptr);
        EXPECT_TRUE(file->Write(std::string(70000, 'x')));
    }
    EXPECT_EQ(test::ReadFile(path).size(), 19u + 70000u);
    EXPECT_EQ(platform.CreateNewFile(path), nullptr);
    EXPECT_EQ(test::ReadFile(path).size(), 19u + 70000u);
    EXPECT_EQ(platform.CreateNewFile(folder / "missing" / "p.jsonl"), nullptr);
}

}  // namespace
}  // namespace quarrix::client
