#include "lobby/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace quarrix::client::clan {
namespace {

const std::string kInvalid = "Invalid clan service response";

// The message of the exception Parse throws, or "" when it parses.
std::string ParseError(std::string_view text) {
    try {
        Json::Parse(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::string Nested(int depth, std::string_view inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(Json, AcceptsTheGrammar) {
    const Json value = Json::Parse(
        " \r\n\t{\"name\": \"Squad \\\"A\\\"\", \"size\": 12, \"open\": true, \"tags\": [\"x\", null, -0, 1.5E+2],"
        " \"nested\": {\"b\": false, \"a\": {}}, \"empty\": [ ]}\t ");
    ASSERT_EQ(value.kind, Json::kObject);
    EXPECT_EQ(value.StringMember("name"), "Squad \"A\"");
    EXPECT_EQ(value.Member("size").number, 12.0);
    EXPECT_TRUE(value.Member("open").IsTrue());
    const Json& tags = value.Member("tags");
    ASSERT_EQ(tags.items.size(), 4u);
    EXPECT_EQ(tags.items[1].kind, Json::kNull);
    EXPECT_EQ(tags.items[2].number, 0.0);
    EXPECT_TRUE(std::signbit(tags.items[2].number));
    EXPECT_EQ(tags.items[3].number, 150.0);
    // Members iterate in byte order of their keys.
    const Json& nested = value.Member("nested");
    ASSERT_EQ(nested.members.size(), 2u);
    EXPECT_EQ(nested.members.begin()->first, "a");
    EXPECT_EQ(nested.Member("a").kind, Json::kObject);
    EXPECT_EQ(value.Member("empty").kind, Json::kArray);
    EXPECT_TRUE(value.Member("empty").items.empty());
    EXPECT_EQ(Json::Parse(" {} ").kind, Json::kObject);
}

TEST(Json, RefusesWhatTheGrammarDoesNot) {
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"", kInvalid},
        {"  ", kInvalid},
        {"[1,]", kInvalid},
        {"[,1]", kInvalid},
        {"[1 2]", kInvalid},
        {"{a:1}", kInvalid},
        {"{\"a\" 1}", kInvalid},
        {"{\"a\":1,\"a\":2}", kInvalid},
        {"01", kInvalid},
        {"+1", kInvalid},
        {".5", kInvalid},
        {"-", kInvalid},
        {"1.", kInvalid},
        {"1e", kInvalid},
        {"truex", kInvalid},
        {"tru", kInvalid},
        {"[1", kInvalid},
        {"{\"a\":1", kInvalid},
        {"\"abc", kInvalid},
        {"\"a\tb\"", kInvalid},
        {"\"a\nb\"", kInvalid},
        {"\"\\x\"", kInvalid},
        {"\"\\u12\"", kInvalid},
        {"\"\\uDE00\"", kInvalid},
        {"\"\\uD83D\"", kInvalid},
        {"\"\\uD83D\\u0041\"", kInvalid},
        {"\"\\uD83Dx\"", kInvalid},
        {"1e400", "stod argument out of range"},
        {"-1e400", "stod argument out of range"},
        {"[1e-400]", "stod argument out of range"},
        {"{\"a\":1,\"a\":1e400}", "stod argument out of range"},  // the value fails before the key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseError(c.text), c.message);
    }
    EXPECT_THROW(Json::Parse("1e400"), std::out_of_range);
}

TEST(Json, StringEscapesBecomeUtf8Bytes) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
        {"\"\xC3\xA9\"", "\xC3\xA9"},  // raw bytes pass unchecked
        {"\"\xFF\"", "\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Json::Parse(c.text).text, c.bytes);
    }
}

TEST(Json, LimitsAtAndOnePastEachBound) {
    EXPECT_EQ(ParseError(Nested(33, "")), "");  // the innermost array at depth 32
    EXPECT_EQ(ParseError(Nested(34, "")), kInvalid);
    EXPECT_EQ(ParseError(Nested(32, "1")), "");  // the number at depth 32
    EXPECT_EQ(ParseError(Nested(33, "1")), kInvalid);
    EXPECT_EQ(ParseError("{\"a\":" + Nested(31, "{}") + "}"), "");
    EXPECT_EQ(ParseError("{\"a\":" + Nested(32, "{}") + "}"), kInvalid);

    // Exactly 4 MiB is read; one byte more is refused before reading.
    std::string text = "\"" + std::string((4u << 20) - 2, 'x') + "\"";
    EXPECT_EQ(Json::Parse(text).text.size(), (4u << 20) - 2);
    text += ' ';
    EXPECT_EQ(ParseError(text), "Clan service response exceeds 4 MiB");
}

TEST(Json, MemberLookupsNeverFail) {
    const Json value = Json::Parse(R"({"n": 1, "s": "x", "t": true, "one": 1, "str": "true", "z": null})");
    const Json array = Json::Parse("[1]");
    const Json number = Json::Parse("3");
    const Json null = Json::Parse("null");
    for (const Json* holder : {&array, &number, &null, &value}) {
        EXPECT_EQ(holder->Member("missing").kind, Json::kNull);
    }
    EXPECT_EQ(&array.Member("a"), &value.Member("missing"));  // one shared null
    EXPECT_EQ(value.StringMember("n"), "");
    EXPECT_EQ(value.StringMember("s"), "x");
    EXPECT_EQ(value.StringMember("z"), "");
    EXPECT_TRUE(value.Member("t").IsTrue());
    EXPECT_FALSE(value.Member("one").IsTrue());
    EXPECT_FALSE(value.Member("str").IsTrue());
    EXPECT_FALSE(value.Member("missing").IsTrue());
}

TEST(Json, QuoteJsonRoundTrips) {
    EXPECT_EQ(QuoteJson(""), "\"\"");
    EXPECT_EQ(QuoteJson("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(QuoteJson("a\nb\t\\/\x7F"), "\"a\\u000ab\\u0009\\\\/\x7F\"");
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    EXPECT_EQ(Json::Parse(QuoteJson(everyByte)).text, everyByte);
}

}  // namespace
}  // namespace quarrix::client::clan
