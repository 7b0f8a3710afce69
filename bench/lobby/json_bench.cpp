// Parsing web service replies: the client's strict parser against the tree
// builders of nlohmann's json (Debian's nlohmann-json3-dev), RapidJSON
// (rapidjson-dev: a Document with its pool allocator, default flags) and
// simdjson (libsimdjson-dev: its DOM parser, reused across parses as it is
// meant to be, on a padded copy of the text), all in the same run. RapidJSON
// and simdjson are optional: without their packages those peers are left out.
//
// Documents: a squad reply with twenty members, a ranked status reply, an
// error reply, a 4 MiB document (the parser's limit) of squad records, and a
// 0.9 MB lobby document (the signed-in user, a squads directory page with
// rosters, a ranked status with its match history).
// Before timing, every parser's tree is written out in one canonical form
// (keys sorted by their bytes, numbers in their shortest round-trip text); a
// difference from the client's stops the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "lobby/json.h"

#ifdef QUARRIX_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif
#ifdef QUARRIX_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using quarrix::client::clan::Json;

std::string Member(int i) {
    char id[25];
    // %024x gives exactly 24 digits, which with the NUL fill the 25 bytes.
    std::snprintf(id, sizeof(id), "%024x", 0x5eed0000 + i);
    return std::string(R"({"id":")") + id + R"(","name":"Pilot_)" + std::to_string(i) + R"( \u00e9","rank":)" +
           std::to_string(i * 37 % 1000) + R"(.25,"officer":)" + (i % 5 == 0 ? "true" : "false") +
           R"(,"joined":"2026-0)" + std::to_string(1 + i % 9) + R"(-14T12:00:00Z","kills":)" + std::to_string(i * 113) +
           R"(,"deaths":)" + std::to_string(i * 71) + R"(,"note":null})";
}

// index shifts both the clan id and the member numbers, so the records of the 4 MiB document
// differ from one another; the name holds escaped quotes.
std::string SquadReply(int members, int index = 0) {
    std::string text = R"({"clan":{"id":"0123456789abcdef0123)" + std::to_string(1000 + index % 9000) +
                       R"(","name":"Alpha \"Wing\"","tag":"ALP","open":true,"score":12345.5,"members":[)";
    // A comma goes before every member but the first.
    for (int i = 0; i < members; ++i) text += (i ? "," : "") + Member(i + index);
    return text + R"(],"invites":[],"applications":[]},"role":"leader"})";
}

// One entry of the squads directory, with a roster of up to twelve.
std::string DirectoryEntry(int i) {
    char id[25];
    std::snprintf(id, sizeof(id), "%024x", 0xc1a00000 + i * 7919);
    std::string text = std::string(R"({"id":")") + id + R"(","name":"Squadron )" + std::to_string(i) + R"(","tag":"S)" +
                       std::to_string(i % 1000) + R"(","description":"Hover tanks and scouts, )" +
                       R"(\"fair play\" first; caf\u00e9 nights on Fridays.\nAll welcome.","requirements":"Rating )" +
                       std::to_string(1000 + i % 700) + R"(+","open":)" + (i % 3 ? "true" : "false") +
                       R"(,"autoAccept":)" + (i % 4 ? "false" : "true") + R"(,"memberCount":)" +
                       std::to_string(1 + i % 12) + R"(,"score":)" + std::to_string(i * 131 % 100000) + "." +
                       std::to_string(i % 10) + R"(,"ownerId":")" + id + R"(","members":[)";
    // m runs from 0 to i % 12 inclusive, so a roster has 1 to 12 members, the first the owner; for
    // i = 25 that is 25 % 12 = 1, two members.
    for (int m = 0; m <= i % 12; ++m) {
        text += std::string(m ? "," : "") + R"({"id":"u-)" + std::to_string(i * 16 + m) + R"(","gameName":"Pilot_)" +
                std::to_string(i * 16 + m) + R"(","role":")" + (m ? "member" : "owner") + R"("})";
    }
    return text + "]}";
}

// One finished ranked match of the history.
std::string RankedMatch(int i) {
    return R"({"id":"m)" + std::to_string(i) + R"(","status":")" + (i % 17 ? "completed" : "void") + R"(","won":)" +
           (i % 2 ? "true" : "false") + R"(,"winner":)" + std::to_string(1 + i % 2) + R"(,"rounds":[1,2,)" +
           std::to_string(1 + i % 2) + R"(],"ratingChange":)" + std::to_string(i % 40 - 20) + "." +
           std::to_string(i % 100) + R"(,"opponent":{"id":"u-)" + std::to_string(i * 3) + R"(","gameName":"Rival_)" +
           std::to_string(i) + R"("},"ended":"2026-11-)" + std::to_string(10 + i % 19) + R"(T2)" +
           std::to_string(i % 4) + R"(:15:00Z","map":null})";
}

// The directory fills the text to 70% of bytes, then match history is added until the text is
// within two bytes of bytes; the closing "]}}" and the last match pushed the result a little past
// bytes, for 900000 about 630000 bytes of directory.
std::string LobbyDocument(std::size_t bytes) {
    std::string text =
        R"({"user":{"id":"u-7","username":"pilot7","gameName":"Pilot \u00c5sa","squad":null},"hasMore":true,)"
        R"("page":0,"clans":[)";
    int clan = 0;
    // After the loop clan equals the number of entries written, which is then reported as total.
    for (; text.size() < bytes * 7 / 10; ++clan) text += (clan ? "," : "") + DirectoryEntry(clan);
    text += R"(],"total":)" + std::to_string(clan) +
            R"(,"ranked":{"rating":{"rating":1512.7,"wins":48,"losses":31},"queueOpen":true,"party":{"queued":false},)"
            R"("ready":null,"match":null,"schedule":"Season 7 ends 2027-01-01","history":[)";
    for (int match = 0; text.size() < bytes - 2; ++match) text += (match ? "," : "") + RankedMatch(match);
    return text + "]}}";
}

// The number of documents Document serves, and so the range of every parser benchmark's argument.
constexpr int kDocuments = 5;
constexpr int kLobbyDocument = 4;

// Function-local statics build all five texts on the first call, whichever is asked for; any which
// from 4 up returns the lobby document.
const std::string& Document(int which) {
    static const std::string kSquad = SquadReply(20);
    static const std::string kRanked =
        R"({"status":"queued","queue":{"mode":"duel","position":3,"waited_s":41.5,"estimate_s":60},)"
        R"("rating":{"mu":25.125,"sigma":7.5,"games":12},"ticket":null,"season":{"id":"s7","ends":"2027-01-01"}})";
    static const std::string kError = R"({"error":"application_already_pending"})";
    static const std::string kFourMiB = [] {
        std::string text = "[";
        // Squad replies of four members are added until the text reaches 8192 bytes short of 4
        // MiB; the last record and the closing bracket go past that mark.
        for (int i = 0; text.size() < (4u << 20) - 8192; ++i) text += (i ? "," : "") + SquadReply(4, i);
        return text + "]";
    }();
    static const std::string kLobby = LobbyDocument(900000);
    switch (which) {
        case 0:
            return kSquad;
        case 1:
            return kRanked;
        case 2:
            return kError;
        case 3:
            return kFourMiB;
        default:
            return kLobby;
    }
}

// The canonical form: n, t, f, numbers in their shortest round-trip text,
// texts as their length and bytes, arrays in order, objects by key bytes.
void AppendNumber(std::string& out, double value) {
    // to_chars with no format gives the shortest text that reads back to the same double, so 41.5
    // from any parser writes as "41.5"; 32 characters hold any double.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    // The ';' ends each number, so two numbers in a row cannot run together.
    out.append(digits, end).push_back(';');
}

// The length prefix keeps texts unambiguous even when they hold the canonical form's own marks;
// "ab" becomes "2:ab".
void AppendText(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out.append(":").append(text);
}

// Taken by value so it can be sorted; pairs sort by key bytes, then by the canonical value, so
// member order in the source text does not matter.
void AppendObject(std::string& out, std::vector<std::pair<std::string, std::string>> members) {
    std::sort(members.begin(), members.end());
    out += '{';
    // Each key goes out length-prefixed, followed by its value, already in canonical form.
    for (const auto& [key, value] : members) AppendText(out, key), out += value;
    out += '}';
}

// The client's tree: each kind writes its mark, arrays recurse in order, and objects are gathered
// as key and canonical value pairs before sorting.
void Canonical(const Json& value, std::string& out) {
    switch (value.kind) {
        case Json::kNull:
            out += 'n';
            break;
        case Json::kBoolean:
            out += value.boolean ? 't' : 'f';
            break;
        case Json::kNumber:
            AppendNumber(out, value.number);
            break;
        case Json::kString:
            AppendText(out, value.text);
            break;
        case Json::kArray:
            out += '[';
            for (const Json& item : value.items) Canonical(item, out);
            out += ']';
            break;
        case Json::kObject: {
            std::vector<std::pair<std::string, std::string>> members;
            // emplace_back makes the pair first and the child writes straight into its second,
            // with no copy of the child's text.
            for (const auto& [key, member] : value.members) Canonical(member, members.emplace_back(key, "").second);
            AppendObject(out, std::move(members));
            break;
        }
    }
}

// nlohmann's integer, unsigned and floating kinds all fall to the default branch and go through
// double, so 60 and 60.0 write alike, as the client's single number kind does.
void Canonical(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            out += 'n';
            break;
        case nlohmann::json::value_t::boolean:
            out += value.get<bool>() ? 't' : 'f';
            break;
        case nlohmann::json::value_t::string:
            // get_ref reads the stored string without a copy.
            AppendText(out, value.get_ref<const std::string&>());
            break;
        case nlohmann::json::value_t::array:
            out += '[';
            for (const auto& item : value) Canonical(item, out);
            out += ']';
            break;
        case nlohmann::json::value_t::object: {
            std::vector<std::pair<std::string, std::string>> members;
            for (const auto& [key, member] : value.items()) Canonical(member, members.emplace_back(key, "").second);
            AppendObject(out, std::move(members));
            break;
        }
        default:
            AppendNumber(out, value.get<double>());
            break;
    }
}

#ifdef QUARRIX_BENCH_RAPIDJSON
// RapidJSON: IsNumber covers its integer and double forms, GetDouble converts both, and the final
// branch takes objects, the only type left.
void Canonical(const rapidjson::Value& value, std::string& out) {
    if (value.IsNull()) {
        out += 'n';
    } else if (value.IsBool()) {
        out += value.GetBool() ? 't' : 'f';
    } else if (value.IsNumber()) {
        AppendNumber(out, value.GetDouble());
    } else if (value.IsString()) {
        // Using the stored length keeps any NUL inside a decoded text.
        AppendText(out, std::string_view(value.GetString(), value.GetStringLength()));
    } else if (value.IsArray()) {
        out += '[';
        for (const rapidjson::Value& item : value.GetArray()) Canonical(item, out);
        out += ']';
    } else {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& member : value.GetObject()) {
            Canonical(
                member.value,
                members.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()), "").second);
        }
        AppendObject(out, std::move(members));
    }
}
#endif

#ifdef QUARRIX_BENCH_SIMDJSON
// simdjson: its three number types reach the default branch and are read as double, matching the
// other walks.
void Canonical(simdjson::dom::element value, std::string& out) {
    switch (value.type()) {
        case simdjson::dom::element_type::NULL_VALUE:
            out += 'n';
            break;
        case simdjson::dom::element_type::BOOL:
            out += bool(value) ? 't' : 'f';
            break;
        case simdjson::dom::element_type::STRING:
            AppendText(out, std::string_view(value));
            break;
        case simdjson::dom::element_type::ARRAY:
            out += '[';
            for (simdjson::dom::element item : simdjson::dom::array(value)) Canonical(item, out);
            out += ']';
            break;
        case simdjson::dom::element_type::OBJECT: {
            std::vector<std::pair<std::string, std::string>> members;
            // Keys come as views into the parser's storage and are copied into the pair.
            for (const auto [key, member] : simdjson::dom::object(value)) {
                Canonical(member, members.emplace_back(std::string(key), "").second);
            }
            AppendObject(out, std::move(members));
            break;
        }
        default:
            AppendNumber(out, double(value));
            break;
    }
}
#endif

// Names the peer and the document's index, from 0 to 4, then stops the program.
[[noreturn]] void Disagree(const char* peer, int which) {
    std::fprintf(stderr, "document %d: %s and the client's parser disagree\n", which, peer);
    std::abort();
}

// Every peer gives the client's values for every document, checked once.
void CheckSameResults() {
    // The lambda runs once in the static's initialiser, in whichever benchmark starts first; later
    // calls only read the flag.
    static const bool kChecked = [] {
        for (int which = 0; which < kDocuments; ++which) {
            const std::string& text = Document(which);
            std::string ours;
            // The client's form is built once per document and every peer's form is compared with
            // it.
            Canonical(Json::Parse(text), ours);
            std::string theirs;
            Canonical(nlohmann::json::parse(text), theirs);
            if (theirs != ours) Disagree("nlohmann's json", which);
#ifdef QUARRIX_BENCH_RAPIDJSON
            rapidjson::Document document;
            document.Parse(text.data(), text.size());
            // A failed parse is caught before the canonical walk, which would otherwise read a
            // partly built tree.
            if (document.HasParseError()) Disagree("RapidJSON", which);
            theirs.clear();
            Canonical(document, theirs);
            if (theirs != ours) Disagree("RapidJSON", which);
#endif
#ifdef QUARRIX_BENCH_SIMDJSON
            simdjson::dom::parser parser;
            // simdjson parses a copy with padding at its end, as the timed benchmark does.
            const simdjson::padded_string padded(text);
            theirs.clear();
            Canonical(parser.parse(padded).value(), theirs);
            if (theirs != ours) Disagree("simdjson", which);
#endif
        }
        return true;
    }();
    benchmark::DoNotOptimize(kChecked);
}

// Counts the input text's bytes on every iteration, so all parsers report throughput over the same
// bytes.
void SetBytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_JsonParse(benchmark::State& state) {
    CheckSameResults();
    // range(0) picks the document, from 0 to 4.
    const std::string& text = Document(static_cast<int>(state.range(0)));
    // The parsed tree is a temporary, so its destruction at the end of the statement falls inside
    // the timed loop, as it does for nlohmann.
    for (auto _ : state) benchmark::DoNotOptimize(Json::Parse(text));
    SetBytes(state, text);
}

void BM_NlohmannParse(benchmark::State& state) {
    CheckSameResults();
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    SetBytes(state, text);
}

// 0 squad reply, 1 ranked status, 2 error reply, 3 the 4 MiB document, 4 the
// 0.9 MB lobby document.
BENCHMARK(BM_JsonParse)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParse)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMicrosecond);

#ifdef QUARRIX_BENCH_RAPIDJSON
void BM_RapidJsonParse(benchmark::State& state) {
    CheckSameResults();
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new Document each iteration, so its pool allocator is made and freed inside the
        // timing, like the other trees.
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    SetBytes(state, text);
}
BENCHMARK(BM_RapidJsonParse)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMicrosecond);
#endif

#ifdef QUARRIX_BENCH_SIMDJSON
void BM_SimdjsonParse(benchmark::State& state) {
    CheckSameResults();
    const std::string& text = Document(static_cast<int>(state.range(0)));
    // The padded copy and the parser are made once outside the loop, so the parser keeps its
    // buffers between parses; only the error code is read.
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(padded).error());
    SetBytes(state, text);
}
BENCHMARK(BM_SimdjsonParse)->DenseRange(0, kDocuments - 1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
