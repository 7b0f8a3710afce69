// Decoding throughput of full-size game datagrams (3072 bytes at most, the
// receive limit) carrying the bit-packed bulk of a busy match: entity lists
// (kinds, quantised positions, attached ids and values) and entity updates
// (quantised position, velocity, angles and spin, health and energy, now and
// then a definition). The peer in the same run is the floor of any decode:
// copying the same bytes out as a raw message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "net/protocol/bit_writer.h"
#include "net/protocol/decoder.h"
#include "net/protocol/framing.h"

namespace {

using namespace quarrix::server::protocol;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDatagramCount = 64;

// Bits of one entry: kind, position flag, [extra], position or attached id,
// value flag, [value]; default widths (16-bit kinds and values, 14-bit codes).
std::size_t EntryBits(std::uint32_t kind, bool withPosition, bool withValue) {
    const bool pinned = kind == 39;
    return 16 + 1 + (pinned ? 32 : 0) + (withPosition || pinned ? 3 * 14 : 32) + 1 + (withValue ? 16 : 0);
}

// An entity list as close to the datagram limit as 255 entries allow.
Bytes MakeEntityDatagram(std::mt19937& random) {
    std::uniform_int_distribution<std::uint32_t> code(0, 16383);
    std::uniform_int_distribution<std::uint32_t> kindPick(0, 40);
    std::bernoulli_distribution coin(0.7);
    struct Entry {
        std::uint32_t kind;
        bool withPosition;
        bool withValue;
    };
    std::vector<Entry> entries;
    std::size_t bits = 8 + 8;  // opcode and count
    while (entries.size() < 255) {
        const Entry entry{kindPick(random), coin(random), coin(random)};
        const std::size_t more = EntryBits(entry.kind, entry.withPosition, entry.withValue);
        if ((bits + more + 7) / 8 > kMaxDatagramBytes) break;
        bits += more;
        entries.push_back(entry);
    }
    BitWriter writer;
    writer.Write(static_cast<std::uint32_t>(entries.size()), 8);
    for (const Entry& entry : entries) {
        writer.Write(entry.kind, 16);
        writer.Write(entry.withPosition ? 1 : 0, 1);
        if (entry.kind == 39) writer.Write(random(), 32);
        if (entry.withPosition || entry.kind == 39) {
            for (int i = 0; i < 3; ++i) writer.Write(code(random), 14);
        } else {
            writer.Write(random(), 32);
        }
        writer.Write(entry.withValue ? 1 : 0, 1);
        if (entry.withValue) writer.Write(random() & 0xFFFF, 16);
    }
    return MakePacket(13, writer);
}

// kDatagramCount datagrams from a fixed seed, so that every run decodes the same bytes.
std::vector<Bytes> MakeDatagrams(std::uint32_t seed, Bytes (*make)(std::mt19937&)) {
    std::mt19937 random(seed);
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < kDatagramCount; ++i) out.push_back(make(random));
    return out;
}

const std::vector<Bytes>& EntityDatagrams() {
    static const std::vector<Bytes> datagrams = MakeDatagrams(20105, MakeEntityDatagram);
    return datagrams;
}

// Bits of one update sub-record with default widths: id, report flag, mask,
// 16-bit group selector, [definition: three 8-bit fields and the docked
// flag], four vectors of a 2-bit prefix and three 16-bit codes, health and
// energy of 10 bits each.
constexpr std::size_t kMotionRecordBits = 32 + 1 + 10 + 16 + 4 * (2 + 3 * 16) + 10 + 10;
constexpr std::size_t kDefinitionBits = 3 * 8 + 1;

// An update (opcode 14, no own-vehicle block) with as many moving entities as
// fit a datagram, one in four also carrying its definition.
Bytes MakeUpdateDatagram(std::mt19937& random) {
    std::uniform_int_distribution<std::uint32_t> code(0, 65535);
    std::uniform_int_distribution<std::uint32_t> group(0, 2);
    std::uniform_int_distribution<std::uint32_t> small(0, 18);
    std::vector<bool> definitions;
    std::size_t bits = 8 + 32 + 1 + 8;
    while (definitions.size() < 255) {
        const bool withDefinition = definitions.size() % 4 == 0;
        const std::size_t more = kMotionRecordBits + (withDefinition ? kDefinitionBits : 0);
        if ((bits + more + 7) / 8 > kMaxDatagramBytes) break;
        bits += more;
        definitions.push_back(withDefinition);
    }
    BitWriter writer;
    writer.Write(random(), 32);
    writer.Write(0, 1);
    writer.Write(static_cast<std::uint32_t>(definitions.size()), 8);
    for (const bool withDefinition : definitions) {
        writer.Write(random(), 32);
        writer.Write(random() & 1, 1);
        writer.Write(0x1E | 0x20 | 0x80 | (withDefinition ? 0x1 : 0), 10);
        writer.Write(group(random), 16);
        if (withDefinition) {
            for (int i = 0; i < 3; ++i) writer.Write(small(random), 8);  // kind below 19, two teams
            writer.Write(0, 1);
        }
        for (int vector = 0; vector < 4; ++vector) {
            writer.Write(3, 2);
            for (int i = 0; i < 3; ++i) writer.Write(code(random), 16);
        }
        writer.Write(code(random) & 1023, 10);
        writer.Write(code(random) & 1023, 10);
    }
    return MakePacket(14, writer);
}

const std::vector<Bytes>& UpdateDatagrams() {
    static const std::vector<Bytes> datagrams = MakeDatagrams(2627, MakeUpdateDatagram);
    return datagrams;
}

// Decodes the datagrams once per iteration; reports datagrams and bytes.
void DecodeAll(benchmark::State& state, const std::vector<Bytes>& datagrams) {
    Decoder decoder;
    for (auto _ : state) {
        for (const Bytes& datagram : datagrams) {
            CheckDatagramSize(datagram.size());
            Packet packet = decoder.Decode(datagram);
            benchmark::DoNotOptimize(packet);
        }
    }
    std::size_t bytes = 0;
    for (const Bytes& datagram : datagrams) bytes += datagram.size();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * datagrams.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DecodeEntityDatagrams(benchmark::State& state) { DecodeAll(state, EntityDatagrams()); }
BENCHMARK(BM_DecodeEntityDatagrams);

void BM_DecodeUpdateDatagrams(benchmark::State& state) { DecodeAll(state, UpdateDatagrams()); }
BENCHMARK(BM_DecodeUpdateDatagrams);

// The same bytes under an opcode without a reader: the cost of taking a
// datagram in at all.
void CopyRaw(benchmark::State& state, std::vector<Bytes> datagrams) {
    for (Bytes& datagram : datagrams) datagram[0] = 77;
    DecodeAll(state, datagrams);
}
void BM_CopyRawDatagrams(benchmark::State& state) { CopyRaw(state, EntityDatagrams()); }
BENCHMARK(BM_CopyRawDatagrams);
void BM_CopyRawUpdateDatagrams(benchmark::State& state) { CopyRaw(state, UpdateDatagrams()); }
BENCHMARK(BM_CopyRawUpdateDatagrams);

}  // namespace
