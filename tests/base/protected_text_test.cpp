/*
 * Tests the protected text lookups against the plain table file and the sealed-record store.
 * TableTexts parses base/protected_texts.txt into the expected text for each identifier. The tests
 * check that a lookup or plain copy leaves a terminated text with the rest of the buffer zeroed,
 * and that a refused call throws a fixed message and leaves the buffer all zeros. They also check
 * the ProtectedTextBuffer guard and two threads looking up at once. ProtectedTextStore must wipe
 * the records it is built from and refuse any altered record.
 */
#include "base/protected_text.h"

#include "base/protected_text_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarrix::client {
namespace {

// True when all count bytes are zero; a count of zero gives true.
bool AllZero(const char* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](char c) { return c == 0; });
}

// The texts of base/protected_texts.txt by identifier, read the way the build
// tool reads them (identifier, markers, then the quoted text with \" \\ \n \t).
std::vector<std::string> TableTexts() {
    // Binary mode reads each line byte for byte, so no line-end translation alters the texts.
    std::ifstream file(std::string(QUARRIX_SOURCE_DIR) + "/base/protected_texts.txt", std::ios::binary);
    EXPECT_TRUE(file);
    // Identifiers that the file never mentions keep an empty string.
    std::vector<std::string> texts(ProtectedText::kTextCount);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#' || line.find('"') == std::string::npos) continue;
        // stoul reads the identifier at the start of the line and stops at the first non-digit; a
        // line with a quote but no leading number throws.
        const unsigned long id = std::stoul(line);
        std::string text;
        for (std::size_t i = line.find('"') + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\') {
                const char escaped = line[++i];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                text += line[i];
            }
        }
        // at throws on an identifier of kTextCount or more rather than writing past the vector.
        texts.at(id) = text;
    }
    return texts;
}

// Expects `call` to throw E with `message` and to leave the buffer all zeros.
template <typename E>
void ExpectRefused(ProtectedText::Buffer& buffer, const std::function<void()>& call, const std::string& message) {
    // Filling with 'x' first makes the closing all-zero check prove that the refused call cleared
    // the buffer.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    try {
        call();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    }
    EXPECT_TRUE(AllZero(buffer, sizeof buffer));
}

TEST(ProtectedTextTest, EveryTextDeciphersToTheTable) {
    const std::vector<std::string> texts = TableTexts();
    ProtectedText::Buffer buffer;
    for (std::uint32_t id = 0; id < ProtectedText::kTextCount; ++id) {
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        // Lookup returns the buffer it was given.
        ASSERT_EQ(ProtectedText::Lookup(buffer, id), buffer);
        EXPECT_EQ(std::string(buffer), texts[id]) << id;
        // Every byte after the text, not just the terminator, must be zero.
        EXPECT_TRUE(AllZero(buffer + texts[id].size(), sizeof buffer - texts[id].size())) << id;
    }
    ProtectedText::Wipe(buffer);
    EXPECT_TRUE(AllZero(buffer, sizeof buffer));
}

TEST(ProtectedTextTest, IdentifiersAbove515AreRefused) {
    ProtectedText::Buffer buffer;
    // 516 is the first identifier past the accepted range, and 0xffffffff checks the top of the
    // unsigned type.
    for (const std::uint32_t id : {516u, 517u, 100000u, 0xffffffffu})
        ExpectRefused<std::out_of_range>(
            buffer, [&] { ProtectedText::Lookup(buffer, id); }, "Protected text identifier");
}

TEST(ProtectedTextTest, CopyPlainTakesAtMost511Bytes) {
    ProtectedText::Buffer buffer;
    // 511 characters plus the terminator is the longest copy accepted, so byte 511 must hold the
    // terminator.
    const std::string longest(511, 'a');
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(ProtectedText::CopyPlain(buffer, longest.c_str()), buffer);
    EXPECT_EQ(std::string(buffer), longest);
    EXPECT_EQ(buffer[511], 0);

    // A short copy after the long one must clear all the earlier bytes past its six characters.
    EXPECT_STREQ(ProtectedText::CopyPlain(buffer, "Shield"), "Shield");
    EXPECT_TRUE(AllZero(buffer + 6, sizeof buffer - 6));

    // 512 characters leave no room for the terminator and are refused.
    const std::string tooLong(512, 'a');
    ExpectRefused<std::length_error>(
        buffer, [&] { ProtectedText::CopyPlain(buffer, tooLong.c_str()); }, "Protected text length");
    // A null pointer throws invalid_argument with the same message as a bad identifier.
    ExpectRefused<std::invalid_argument>(
        buffer, [&] { ProtectedText::CopyPlain(buffer, nullptr); }, "Protected text identifier");
}

TEST(ProtectedTextTest, BufferGuardTakesStoredAndPlainRows) {
    const std::vector<std::string> texts = TableTexts();
    ProtectedTextBuffer text;
    // For a stored identifier the plain text argument is ignored.
    EXPECT_EQ(text.LookupOrPlain(99, "unused"), texts[99]);
    // kPlainTextId makes the guard copy the given text instead, and View then shows what the guard
    // holds.
    EXPECT_STREQ(text.LookupOrPlain(ProtectedText::kPlainTextId, "Mine"), "Mine");
    EXPECT_EQ(text.View(), "Mine");
    EXPECT_EQ(ProtectedTextString(515), texts[515]);
}

TEST(ProtectedTextTest, ThreadsLookUpDifferentTextsAtOnce) {
    const std::vector<std::string> texts = TableTexts();
    // Each thread takes every second identifier from its starting point, so the two never ask for
    // the same text; each lookup uses its own guard, over ten rounds.
    const auto lookUp = [&texts](std::uint32_t first, int* mismatches) {
        for (int round = 0; round < 10; ++round) {
            for (std::uint32_t id = first; id < ProtectedText::kTextCount; id += 2) {
                ProtectedTextBuffer text;
                if (text.Lookup(id) != texts[id]) ++*mismatches;
            }
        }
    };
    // Each thread counts into its own counter, read only after both joins.
    int evenMismatches = 0, oddMismatches = 0;
    std::thread even(lookUp, 0, &evenMismatches);
    std::thread odd(lookUp, 1, &oddMismatches);
    even.join();
    odd.join();
    EXPECT_EQ(evenMismatches, 0);
    EXPECT_EQ(oddMismatches, 0);
}

// A store of three sealed records, with one change made to them before it is built.
class SealedStoreTest : public ::testing::Test {
protected:
    // Each test seals fresh records from one AesGcm object; identifier 2 holds an empty text.
    std::vector<ProtectedTextRecord> Seal() const {
        const crypto::AesGcm cipher;
        return {SealProtectedText(cipher, 0, "Zero"), SealProtectedText(cipher, 1, "One"),
                SealProtectedText(cipher, 2, "")};
    }
};

TEST_F(SealedStoreTest, BuildingTheStoreWipesTheRecordsItWasGiven) {
    std::vector<ProtectedTextRecord> records = Seal();
    const ProtectedTextStore store(records);
    EXPECT_TRUE(store.Available());
    // Every byte of every record, padding included, must be zero once the store is built.
    EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(records.data()), records.size() * sizeof records[0]));
    ProtectedText::Buffer buffer;
    EXPECT_STREQ(store.Lookup(buffer, 0), "Zero");
    EXPECT_STREQ(store.Lookup(buffer, 1), "One");
    EXPECT_STREQ(store.Lookup(buffer, 2), "");
    // Only identifiers 0 to 2 were sealed, so 3 is out of range.
    ExpectRefused<std::out_of_range>(
        buffer, [&] { store.Lookup(buffer, 3); }, "Protected text identifier");
}

TEST_F(SealedStoreTest, AlteredRecordsFailAuthentication) {
    const struct {
        const char* name;
        std::function<void(std::vector<ProtectedTextRecord>&)> alter;
    } cases[] = {
        {"cipher text", [](auto& r) { r[1].cipherText[0] ^= 1; }},
        {"tag", [](auto& r) { r[1].tag[15] ^= 0x80; }},
        {"nonce", [](auto& r) { r[1].nonce[3] ^= 2; }},
        {"key material", [](auto& r) { r[1].keyMaterial[0] ^= 1; }},
        {"length", [](auto& r) { r[1].textLength = 3; }},
        {"record moved to another identifier", [](auto& r) { std::swap(r[0], r[1]); }},
    };
    for (const auto& c : cases) {
        std::vector<ProtectedTextRecord> records = Seal();
        // Each case alters a fresh set of records before the store is built; the length and swap
        // rows show that the text length and the identifier take part in authentication.
        c.alter(records);
        const ProtectedTextStore store(records);
        ProtectedText::Buffer buffer;
        SCOPED_TRACE(c.name);
        ExpectRefused<std::runtime_error>(
            buffer, [&] { store.Lookup(buffer, 1); }, "Protected text authentication failed");
        // The failure of record 1 leaves record 2 readable as its empty text.
        EXPECT_STREQ(store.Lookup(buffer, 2), "");
    }
}

TEST_F(SealedStoreTest, AStoreThatCannotShieldItsRecordsIsUnavailable) {
    std::vector<ProtectedTextRecord> records = Seal();
    records[2].keyMaterialLength = 17;  // not whole blocks: the key material cannot be protected
    // One record that cannot be protected makes the whole store unavailable: the records are still
    // wiped, and even the correctly sealed record 0 is refused.
    const ProtectedTextStore store(records);
    EXPECT_FALSE(store.Available());
    EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(records.data()), records.size() * sizeof records[0]));
    ProtectedText::Buffer buffer;
    ExpectRefused<std::runtime_error>(
        buffer, [&] { store.Lookup(buffer, 0); }, "Protected text unavailable");
}

}  // namespace
}  // namespace quarrix::client
