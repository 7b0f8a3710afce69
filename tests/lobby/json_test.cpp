/*
 * Tests the clan service's JSON reader. Json::Parse turns a whole text into a tree of values and
 * keeps object members sorted by key bytes, refusing duplicate keys. Numbers are read to the
 * nearest double, escapes become UTF-8, nesting is limited to depth 32 and input to 4 MiB. Member
 * and StringMember lookups return a shared null or empty text instead of failing. Values copy and
 * move with storage of their own, and QuoteJson writes text that Parse reads back byte for byte.
 */
#include "lobby/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarrix::client::clan {
namespace {

// The single message for any text outside the grammar, including duplicate keys and nesting that
// is too deep.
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

// Wraps inner in depth brackets on each side: Nested(2, "1") is "[[1]]".
std::string Nested(int depth, std::string_view inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(Json, AcceptsTheGrammar) {
    // Whitespace of every kind surrounds the value, and the tags array mixes a string, null, -0
    // and an exponent.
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
    // -0 keeps its sign bit instead of becoming plain zero.
    EXPECT_TRUE(std::signbit(tags.items[2].number));
    EXPECT_EQ(tags.items[3].number, 150.0);
    // Members iterate in byte order of their keys.
    const Json& nested = value.Member("nested");
    ASSERT_EQ(nested.members.size(), 2u);
    EXPECT_EQ(nested.members.begin()->key, "a");
    EXPECT_EQ(nested.Member("a").kind, Json::kObject);
    EXPECT_EQ(value.Member("empty").kind, Json::kArray);
    EXPECT_TRUE(value.Member("empty").items.empty());
    EXPECT_EQ(Json::Parse(" {} ").kind, Json::kObject);

    // Keys that share their first eight bytes, and an object large enough to
    // be sorted another way than a small one, still order byte-wise.
    const Json close = Json::Parse(R"({"abcdefghY":1,"abcdefghX":2,"abcdefgh":3,"abcdefgh\u0000":4})");
    ASSERT_EQ(close.members.size(), 4u);
    EXPECT_EQ(close.members[0].key, "abcdefgh");
    EXPECT_EQ(close.members[1].key, std::string("abcdefgh\0", 9));
    EXPECT_EQ(close.members[2].key, "abcdefghX");
    EXPECT_EQ(close.members[3].key, "abcdefghY");
    EXPECT_EQ(close.Member("abcdefghX").number, 2.0);
    std::string large = "{";
    // Keys are written from k39 down to k0. Byte order puts k10 before k2, which the string
    // comparison below checks.
    for (int i = 39; i >= 0; --i) large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "}");
    const Json big = Json::Parse(large);
    ASSERT_EQ(big.members.size(), 40u);
    for (std::size_t i = 1; i < big.members.size(); ++i) EXPECT_LT(big.members[i - 1].key, big.members[i].key);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(big.Member("k" + std::to_string(i)).number, i);
}

// Each text read as the nearest double, compared with the compiler's reading
// of the same literal.
TEST(Json, NumbersAreTheNearestDouble) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.1", 0.1},
        {"1512.7", 1512.7},
        {"12.5e-3", 12.5e-3},
        {"0.000001234", 0.000001234},
        {"123.456e2", 123.456e2},
        {"0.30000000000000004", 0.30000000000000004},
        {"9007199254740993", 9007199254740993.0},
        {"12345678901234567890", 12345678901234567890.0},
        {"1234567890123456789012345", 1234567890123456789012345.0},
        {"1e22", 1e22},
        {"1e23", 1e23},
        {"3e-22", 3e-22},
        {"3e-23", 3e-23},
        {"4.9e-324", 4.9e-324},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"0e999", 0.0},
        {"0.0000000000000000000000000012345678901234567890123", 0.0000000000000000000000000012345678901234567890123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Json::Parse(c.text).number, c.value);
        EXPECT_EQ(Json::Parse("-" + std::string(c.text)).number, -c.value);
    }
    // Zero with a huge exponent is still zero, and the minus sign survives as negative zero.
    EXPECT_TRUE(std::signbit(Json::Parse("-0e999").number));
}

TEST(Json, CopiesAndMadeValuesOwnTheirStorage) {
    // A copy of a value inside a document outlives the document.
    Json squad;
    {
        const Json document = Json::Parse(R"({"squad":{"name":"Alpha \u00e9","ranks":[3,{"k":"v"}]},"x":1})");
        // The copy is taken here and read after the document has been destroyed.
        squad = document.Member("squad");
    }
    EXPECT_EQ(squad.StringMember("name"), "Alpha \xC3\xA9");
    EXPECT_EQ(squad.Member("ranks").items[1].StringMember("k"), "v");

    // A document takes a value of its own in its place; a move leaves null.
    Json document = Json::Parse(R"({"a":{"b":{"c":"deep"}}})");
    // A member is assigned into the document that holds it. It must be taken before the old tree
    // is released, or "deep" would be lost.
    document = document.Member("a");
    EXPECT_EQ(document.Member("b").StringMember("c"), "deep");
    Json moved = std::move(document);
    EXPECT_EQ(moved.Member("b").StringMember("c"), "deep");
    EXPECT_EQ(document.kind, Json::kNull);  // NOLINT(bugprone-use-after-move)

    // Made by hand: the members sorted, a repeated key refused.
    const JsonMember members[] = {{"z", Json::String("last")}, {"a", Json::Array(std::vector<Json>(2, squad))}};
    const Json made = Json::Object(members);
    ASSERT_EQ(made.members.size(), 2u);
    EXPECT_EQ(made.members[0].key, "a");
    EXPECT_EQ(made.Member("a").items[1].StringMember("name"), "Alpha \xC3\xA9");
    EXPECT_EQ(made.StringMember("z"), "last");
    // Json{} is a null value. The key repeats whatever the values are.
    const JsonMember twice[] = {{"k", Json{}}, {"k", Json::String("x")}};
    EXPECT_THROW(Json::Object(twice), std::invalid_argument);
}

TEST(Json, RefusesWhatTheGrammarDoesNot) {
    struct Case {
        const char* text;
        std::string message;
    };
    // Numbers out of range fail with stod's own message. Inside an object a value is parsed before
    // its key is checked against earlier keys, so {"a":1,"a":1e400} reports the range error. In
    // every other case the first failure in text order wins.
    const Case cases[] = {
        {"", kInvalid},
        {"  ", kInvalid},
        {"[1,]", kInvalid},
        {"[,1]", kInvalid},
        {"[1 2]", kInvalid},
        {"{a:1}", kInvalid},
        {"{\"a\" 1}", kInvalid},
        {"{\"a\":1,\"a\":2}", kInvalid},
        {"{\"abcdefghX\":1,\"abcdefghY\":2,\"abcdefghX\":3}", kInvalid},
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
        {"{\"a\":{\"b\":1,\"c\":1e400},\"b\":2}", "stod argument out of range"},
        {"{\"a\":1,\"a\":2,\"b\":[1e400]}", kInvalid},  // the first failure in the text
        {"[{\"a\":1,\"a\":2},1e400]", kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseError(c.text), c.message);
    }
    // The range failure is std::out_of_range itself, not the generic error.
    EXPECT_THROW(Json::Parse("1e400"), std::out_of_range);
}

TEST(Json, StringEscapesBecomeUtf8Bytes) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // A surrogate pair is joined into one four-byte sequence. Raw bytes inside a string pass
    // unchecked, even ones that are not valid UTF-8.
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
    // The object is at depth 0 and 31 arrays follow, which puts the inner {} at depth 32; one more
    // array goes past the limit.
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
    // Missing lookups return a reference to one shared null, so the address is the same across
    // different documents.
    EXPECT_EQ(&array.Member("a"), &value.Member("missing"));  // one shared null
    // StringMember gives "" for any non-string, including null. IsTrue holds only for a JSON true,
    // not for 1 or "true".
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
    // Every byte value, including 0 and bytes above 0x7F, survives quoting and parsing.
    EXPECT_EQ(Json::Parse(QuoteJson(everyByte)).text, everyByte);
}

}  // namespace
}  // namespace quarrix::client::clan
