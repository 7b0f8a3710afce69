/*
 * Tests the stats document: parsing a byte buffer of NUL-terminated key and value strings into
 * ordered pairs, the ordering of StatsDocumentKey, and the bytes of a stats request for a player
 * name. Parse wraps ParseStatsDocument, which yields no document for a malformed buffer; the
 * Format cases record that as 0 pairs.
 */
#include "lobby/stats_document.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/protected_text.h"

namespace quarrix::client::ui {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::optional<StatsDocument> Parse(std::string_view text) {
    return ParseStatsDocument(Bytes(text));
}

TEST(StatsDocument, Format) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::size_t pairs;  // 0: invalid
    };
    // The smallest valid document: a $NAME key with a non-empty value, each string ending in NUL.
    const std::string filler = "$NAME\0Ann\0"s;
    // The cases show the rules: the last byte must be NUL, no key may be empty, $NAME must be
    // present with a non-empty value, other values may be empty, duplicates are kept, any byte but
    // 0 is allowed, and the buffer holds at most 10240 bytes. For the size pair, 10 filler bytes,
    // 2 for k, 10227 v and one NUL make 10240.
    const Case cases[] = {
        {"$NAME\0Ann\0"s, 1},
        {"$NAME\0Ann"s, 0},
        {"$NAME\0Ann\0x"s, 0},
        {"$NAME\0\0"s, 0},
        {"\0$NAME\0Ann\0"s, 0},
        {""s, 0},
        {"Kills\0"
         "12\0$NAME\0Ann\0$LABEL\0\0"s,
         3},  // values may be empty
        {"Kills\0"
         "12\0"s,
         0},  // no name
        {"$NAME\0Ann\0$NAME\0Bob\0"s, 2},
        {"\xFF\x80\0\xE9\0$NAME\0\x01\0"s, 2},  // any bytes but 0
        // Exactly 10240 bytes, then one more.
        {filler + "k\0"s + std::string(10240 - filler.size() - 3, 'v') + "\0"s, 2},
        {filler + "k\0"s + std::string(10241 - filler.size() - 3, 'v') + "\0"s, 0},
    };
    for (const Case& c : cases) {
        const std::optional<StatsDocument> document = Parse(c.bytes);
        EXPECT_EQ(document ? document->pairs.size() : 0u, c.pairs) << c.bytes.size() << " bytes";
    }
    // With $NAME twice, pairs keep their input order and FirstValue returns the earlier value, or
    // nullopt for an absent key.
    const StatsDocument twice = *Parse(
        "Kills\0"
        "12\0$NAME\0Ann\0$NAME\0Bob\0"s);
    EXPECT_EQ(twice.pairs[0], (std::pair<std::string, std::string>{"Kills", "12"}));
    EXPECT_EQ(FirstValue(twice, "$NAME"), "Ann");
    EXPECT_EQ(FirstValue(twice, "$TYPE"), std::nullopt);
}

TEST(StatsDocument, KeyOrder) {
    // Keys order by their text compared as unsigned bytes ("Zed" before "ann", 0x7F before 0x80),
    // then by the flag with false first, so {"Ann", false} precedes {"Ann", true}.
    const std::vector<StatsDocumentKey> sorted{{"", true},     {"Ann", false},      {"Ann", true}, {"Anna", false},
                                               {"Bob", true},  {"Zed", false},      {"ann", true}, {"\x7F", false},
                                               {"\x80", true}, {"\xE9t\xE9", false}};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(sorted[i] < sorted[i + 1]) << i;
        EXPECT_FALSE(sorted[i + 1] < sorted[i]) << i;
    }
    // A strict ordering: no key is less than itself.
    EXPECT_FALSE(sorted[1] < sorted[1]);
}

TEST(StatsDocument, RequestBytes) {
    using namespace std::string_literals;
    const std::string body = "$NAME\0Ann\0$TYPE\0Current\0"s;
    // Eight fixed header bytes, then one byte holding the body length (24 here), then the body;
    // true asks for Current and false for Overall.
    std::vector<std::uint8_t> expected{54, 0, 0, 0, 4, 0, 0, 0, static_cast<std::uint8_t>(body.size())};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(EncodeStatsRequest("Ann", true), expected);
    EXPECT_EQ(body.size(), ProtectedTextString(125).size() + 1 + 3 + 1 + 5 + 1 + ProtectedTextString(126).size() + 1);

    // A 64-character name is the longest accepted; its body is 85 bytes, still within the single
    // length byte.
    const std::string overall = "$NAME\0"s + std::string(64, 'n') + "\0$TYPE\0Overall\0"s;
    std::vector<std::uint8_t> longest{54, 0, 0, 0, 4, 0, 0, 0, static_cast<std::uint8_t>(overall.size())};
    longest.insert(longest.end(), overall.begin(), overall.end());
    EXPECT_EQ(EncodeStatsRequest(std::string(64, 'n'), false), longest);

    // A 65-character name, an empty name and a name holding a NUL each throw
    // std::invalid_argument.
    for (const std::string& name : {std::string(65, 'n'), std::string(), "A\0b"s}) {
        try {
            EncodeStatsRequest(name, true);
            ADD_FAILURE() << name.size();
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), ProtectedTextString(124));
        }
    }
}

}  // namespace
}  // namespace quarrix::client::ui
