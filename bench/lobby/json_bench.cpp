// Parsing web service replies: the client's strict parser against nlohmann's
// json (Debian's nlohmann-json3-dev), which builds the same kind of tree
// (ordered map objects, vector arrays, std::string texts), in the same run.
//
// Documents: a squad reply with twenty members, a ranked status reply, an
// error reply, and a 4 MiB document (the parser's limit) of squad records.
// Before timing, both parsers' trees are reduced to one summary (value count
// per kind, the sum of the numbers, the bytes of the texts and keys); a
// difference stops the program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "lobby/json.h"

namespace {

using quarrix::client::clan::Json;

std::string Member(int i) {
    char id[25];
    std::snprintf(id, sizeof(id), "%024x", 0x5eed0000 + i);
    return std::string(R"({"id":")") + id + R"(","name":"Pilot_)" + std::to_string(i) + R"( \u00e9","rank":)" +
           std::to_string(i * 37 % 1000) + R"(.25,"officer":)" + (i % 5 == 0 ? "true" : "false") +
           R"(,"joined":"2026-0)" + std::to_string(1 + i % 9) + R"(-14T12:00:00Z","kills":)" + std::to_string(i * 113) +
           R"(,"deaths":)" + std::to_string(i * 71) + R"(,"note":null})";
}

std::string SquadReply(int members, int index = 0) {
    std::string text = R"({"clan":{"id":"0123456789abcdef0123)" + std::to_string(1000 + index % 9000) +
                       R"(","name":"Alpha \"Wing\"","tag":"ALP","open":true,"score":12345.5,"members":[)";
    for (int i = 0; i < members; ++i) text += (i ? "," : "") + Member(i + index);
    return text + R"(],"invites":[],"applications":[]},"role":"leader"})";
}

const std::string& Document(int which) {
    static const std::string kSquad = SquadReply(20);
    static const std::string kRanked =
        R"({"status":"queued","queue":{"mode":"duel","position":3,"waited_s":41.5,"estimate_s":60},)"
        R"("rating":{"mu":25.125,"sigma":7.5,"games":12},"ticket":null,"season":{"id":"s7","ends":"2027-01-01"}})";
    static const std::string kError = R"({"error":"application_already_pending"})";
    static const std::string kFourMiB = [] {
        std::string text = "[";
        for (int i = 0; text.size() < (4u << 20) - 8192; ++i) text += (i ? "," : "") + SquadReply(4, i);
        return text + "]";
    }();
    switch (which) {
        case 0:
            return kSquad;
        case 1:
            return kRanked;
        case 2:
            return kError;
        default:
            return kFourMiB;
    }
}

struct Summary {
    long counts[6] = {};
    double numbers = 0;
    std::size_t text_bytes = 0;
    bool operator==(const Summary&) const = default;
};

void Summarise(const Json& value, Summary& s) {
    ++s.counts[value.kind];
    s.numbers += value.number;
    s.text_bytes += value.text.size();
    for (const Json& item : value.items) Summarise(item, s);
    for (const auto& [key, member] : value.members) {
        s.text_bytes += key.size();
        Summarise(member, s);
    }
}

void Summarise(const nlohmann::json& value, Summary& s) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            ++s.counts[0];
            break;
        case nlohmann::json::value_t::boolean:
            ++s.counts[1];
            break;
        case nlohmann::json::value_t::string:
            ++s.counts[3];
            s.text_bytes += value.get_ref<const std::string&>().size();
            break;
        case nlohmann::json::value_t::array:
            ++s.counts[4];
            for (const auto& item : value) Summarise(item, s);
            break;
        case nlohmann::json::value_t::object:
            ++s.counts[5];
            for (const auto& [key, member] : value.items()) {
                s.text_bytes += key.size();
                Summarise(member, s);
            }
            break;
        default:
            ++s.counts[2];
            s.numbers += value.get<double>();
            break;
    }
}

void CheckSameResults(int which) {
    Summary ours;
    Summary theirs;
    Summarise(Json::Parse(Document(which)), ours);
    Summarise(nlohmann::json::parse(Document(which)), theirs);
    if (!(ours == theirs)) {
        std::fprintf(stderr, "document %d: the two parsers disagree\n", which);
        std::abort();
    }
}

void BM_JsonParse(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CheckSameResults(which);
    const std::string& text = Document(which);
    for (auto _ : state) benchmark::DoNotOptimize(Json::Parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CheckSameResults(which);
    const std::string& text = Document(which);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 0 squad reply, 1 ranked status, 2 error reply, 3 the 4 MiB document.
BENCHMARK(BM_JsonParse)->DenseRange(0, 3);
BENCHMARK(BM_NlohmannParse)->DenseRange(0, 3);

}  // namespace
