// Decoding throughput of full-size game datagrams (3072 bytes at most, the
// receive limit) carrying entity lists: kinds, quantised positions, attached
// ids and values, the bit-packed bulk of a busy match. The peer in the same
// run is the floor of any decode: copying the same bytes out as a raw message.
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

const std::vector<Bytes>& EntityDatagrams() {
    static const std::vector<Bytes> datagrams = [] {
        std::mt19937 random(20105);
        std::vector<Bytes> out;
        for (std::size_t i = 0; i < kDatagramCount; ++i) out.push_back(MakeEntityDatagram(random));
        return out;
    }();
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

// The same bytes under an opcode without a reader: the cost of taking a
// datagram in at all.
void BM_CopyRawDatagrams(benchmark::State& state) {
    std::vector<Bytes> datagrams = EntityDatagrams();
    for (Bytes& datagram : datagrams) datagram[0] = 77;
    DecodeAll(state, datagrams);
}
BENCHMARK(BM_CopyRawDatagrams);

}  // namespace
