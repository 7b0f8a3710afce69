/*
 * Tests ParseSoundIndex, which turns a text index into definitions keyed by name, one record per
 * line of nine whitespace-separated fields. The first test covers comment and blank lines and
 * shows that a later record of the same name replaces an earlier one. The second pins the exact
 * error message for short or malformed records and for sample paths or values out of range.
 */
#include "audio/sound_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quarrix::client {
namespace {

TEST(SoundIndex, ReadsRecordsSkippingCommentsAndBlankLines) {
    // CRLF and LF endings mix freely, a line of only spaces and a tab counts as blank, and words
    // after the ninth field are ignored.
    const SoundDefinitions definitions = ParseSoundIndex(
        "# name sample volume instances variance min max priority flag\r\n"
        "\r\n"
        "   \t\n"
        "GUN_FIRE gun 0.9 8 0.1 20 600 2 1 anything after the flag\r\n"
        "CLICK click 0.5 -1 0 0 0 5 0\n"
        "GUN_FIRE gun2 0.25 0 0.5 1 2 3 0");  // a later record replaces; no final line feed
    // Two entries, not three, because the second GUN_FIRE record replaces the first.
    ASSERT_EQ(definitions.size(), 2u);
    const SoundDefinition& gun = definitions.at("GUN_FIRE");
    EXPECT_EQ(gun.sample, "gun2");
    EXPECT_EQ(gun.volume, 0.25f);
    EXPECT_EQ(gun.max_instances, 0);
    EXPECT_EQ(gun.pitch_variance, 0.5f);
    EXPECT_EQ(gun.min_distance, 1.0f);
    EXPECT_EQ(gun.max_distance, 2.0f);
    EXPECT_EQ(gun.priority, 3.0f);
    EXPECT_FALSE(gun.flag);
    EXPECT_EQ(definitions.at("CLICK").max_instances, -1);

    // An index of only comments, or empty text, yields no definitions rather than an error.
    EXPECT_TRUE(ParseSoundIndex("# only\n#comments\n\n").empty());
    EXPECT_TRUE(ParseSoundIndex("").empty());
}

TEST(SoundIndex, RefusesShortRecordsPathsAndValuesOutOfRange) {
    const std::string kLimits = "Invalid sound sample path or limits";
    struct Case {
        const char* line;
        std::string message;  // empty: accepted
    };
    // The accepted rows mark the bounds: instances from -1 to 256, min distance up to max (10 10
    // passes, 11 10 fails), and volume, variance and priority not negative. The sample must be a
    // bare name with no slash, backslash or colon.
    const Case cases[] = {
        {"ONLY_SAMPLE s", "Invalid original sound index record: ONLY_SAMPLE"},
        {"NO_FLAG s 1 1 0 0 10 1", "Invalid original sound index record: NO_FLAG"},
        {"WORDY s loud 1 0 0 10 1 0", "Invalid original sound index record: WORDY"},
        {"HUGE s 1 4294967296 0 0 10 1 0", "Invalid original sound index record: HUGE"},
        {"A dir/s 1 1 0 0 10 1 0", kLimits},
        {"A dir\\s 1 1 0 0 10 1 0", kLimits},
        {"A c:s 1 1 0 0 10 1 0", kLimits},
        {"A s -0.5 1 0 0 10 1 0", kLimits},
        {"A s 1 257 0 0 10 1 0", kLimits},
        {"A s 1 -2 0 0 10 1 0", kLimits},
        {"A s 1 256 0 0 10 1 0", ""},
        {"A s 1 -1 0 0 10 1 0", ""},
        {"A s 1 1 -1 0 10 1 0", kLimits},
        {"A s 1 1 0 -1 10 1 0", kLimits},
        {"A s 1 1 0 11 10 1 0", kLimits},
        {"A s 1 1 0 10 10 1 0", ""},
        {"A s 1 1 0 0 10 -1 0", kLimits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.message.empty()) {
            EXPECT_EQ(ParseSoundIndex(c.line).size(), 1u);
            continue;
        }
        try {
            // A valid record goes first, so the error must come from the later line and the parser
            // must keep reading past a good record.
            ParseSoundIndex(std::string("FIRST s 1 1 0 0 10 1 0\n") + c.line + "\n");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace quarrix::client
