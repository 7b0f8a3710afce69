// The relay provider's per-frame work on the wire, each against a peer in the
// same run:
// - a frame's worst case of relay traffic: 64 tagged datagrams (the relay's
//   tuning kinds, 33 to 72 bytes) parsed with their tag checked, against
//   OpenSSL's one-shot HMAC-SHA256 of the same bytes (the tag alone, no
//   parsing). Both must agree on every tag before anything is timed.
// - a full 1400-byte game datagram of records normalised by the provider (cut
//   into its records, each handed back through the host table), against the
//   connection's own datagram walk over the same bytes. Both must cut the
//   same records first.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "mods/relay/relay_protocol.h"
#include "mods/relay/relay_query.h"
#include "net/datagram_walk.h"
#include "net/incoming_streams.h"

namespace {

using quarrix::client::relay::Bytes;
using quarrix::client::relay::RelayKey;

// Datagrams parsed per iteration: eight of each of the eight kinds.
constexpr std::size_t kDatagrams = 64;
// Each datagram ends in the first 16 bytes of the HMAC-SHA256 of everything before it.
constexpr std::size_t kTagBytes = 16;

// One fixed key, shared by building, parsing and the OpenSSL peer, so tags agree between them.
RelayKey Key() {
    RelayKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x30 + i);
    return key;
}

// memcpy stores the float in host byte order at any offset, with no alignment or aliasing concern.
void PutFloat(Bytes& bytes, std::size_t at, float value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Each call makes a new vector for the tag, which is part of the peer's timed cost; only the first
// kTagBytes of the digest are kept.
std::vector<std::uint8_t> OpenSslTag(const RelayKey& key, const std::uint8_t* bytes, std::size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes, length, digest, &digestLength);
    return std::vector<std::uint8_t>(digest, digest + kTagBytes);
}

// Tuning datagrams of every tagged kind in turn, with valid values, tagged by
// OpenSSL; checked to parse before they are used.
const std::vector<Bytes>& Datagrams() {
    static const std::vector<Bytes> datagrams = [] {
        const RelayKey key = Key();
        struct Kind {
            std::uint8_t kind;
            std::size_t size;
            std::vector<float> values;
        };
        // In every row the floats fill exactly the bytes from offset 16 to the tag: kind 15 is 48
        // bytes, four floats at 16 to 31, tag at 32 to 47.
        const Kind kinds[] = {{12, 64, {1, 1, 1, 0, 80, 85, 100, 0}},
                              {13, 68, {1, 1, 1, 0, 80, 85, 100, 0, 3}},
                              {14, 72, {1, 1, 1, 0, 80, 85, 100, 0, 3, 100}},
                              {15, 48, {80, 75, 50, 1000}},
                              {16, 64, {80, 75, 50, 1000, 85, 69.7f, 100, 100}},
                              {17, 40, {2.5f, 4}},
                              {18, 36, {0}},
                              {20, 44, {2, 2, 2}}};
        std::vector<Bytes> out;
        for (std::size_t i = 0; i < kDatagrams; ++i) {
            const Kind& kind = kinds[i % std::size(kinds)];
            Bytes bytes = quarrix::client::relay::BuildDatagram(
                static_cast<quarrix::client::relay::RelayKind>(kind.kind), kind.size);
            // A session number at offset 8 that differs per datagram, so no two datagrams are the
            // same bytes.
            const std::uint64_t session = 0x0A0B0C0D00000000ull + i;
            std::memcpy(bytes.data() + 8, &session, sizeof session);
            for (std::size_t v = 0; v < kind.values.size(); ++v) PutFloat(bytes, 16 + 4 * v, kind.values[v]);
            // The tag covers every byte before it, including kind, session and values, and is then
            // written into its place.
            const std::size_t tagAt = kind.size - kTagBytes;
            const std::vector<std::uint8_t> tag = OpenSslTag(key, bytes.data(), tagAt);
            std::memcpy(bytes.data() + tagAt, tag.data(), kTagBytes);
            // The client's parser must accept each datagram with the key, so the timed loop
            // measures only the accepting path.
            if (!quarrix::client::relay::ParseRelayDatagram(bytes.data(), bytes.size(), &key).valid) {
                std::fprintf(stderr, "datagram %zu does not parse\n", i);
                std::abort();
            }
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return datagrams;
}

void BM_ParseAndVerify64(benchmark::State& state) {
    const RelayKey key = Key();
    const std::vector<Bytes>& datagrams = Datagrams();
    for (auto _ : state) {
        for (const Bytes& bytes : datagrams) {
            benchmark::DoNotOptimize(quarrix::client::relay::ParseRelayDatagram(bytes.data(), bytes.size(), &key));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDatagrams));
}
BENCHMARK(BM_ParseAndVerify64);

void BM_OpenSslHmac64(benchmark::State& state) {
    const RelayKey key = Key();
    const std::vector<Bytes>& datagrams = Datagrams();
    for (auto _ : state) {
        for (const Bytes& bytes : datagrams) {
            // Hashes the same bytes the tag was made over, leaving out the tag itself.
            benchmark::DoNotOptimize(OpenSslTag(key, bytes.data(), bytes.size() - kTagBytes));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDatagrams));
}
BENCHMARK(BM_OpenSslHmac64);

// 279 acknowledgements (stream control, 5 bytes) and five one-byte messages:
// records both walks cut alike.
Bytes RecordDatagram() {
    Bytes datagram;
    for (std::uint32_t i = 0; i < 279; ++i) {
        // The record number goes last, high byte first; i runs to 278, so the high byte is 0 or 1.
        const std::uint8_t record[5] = {2, 1, 40, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        datagram.insert(datagram.end(), record, record + 5);
    }
    datagram.insert(datagram.end(), 5, 77);
    return datagram;
}

// A global because the delivery callback is a lambda without captures, and so has no other place
// to store into.
std::vector<Bytes> delivered;  // what the provider hands back, when kept

ModHostApi RecordingHost(bool keep) {
    ModHostApi api{};
    api.size = sizeof api;
    api.api = QUARRIX_MOD_API_VERSION;
    // Lambdas with no captures convert to the plain function pointers the host table holds.
    api.Log = [](ModHostContext*, std::int32_t, const char*) {};
    // Every setting reads as its fallback, so the provider runs on its defaults; snprintf cuts the
    // text to capacity.
    api.ReadSetting = [](ModHostContext*, const char*, const char* fallback, char* buffer, std::uint32_t capacity) {
        std::snprintf(buffer, capacity, "%s", fallback);
        return QUARRIX_MOD_OK;
    };
    // Any session failure stops the program rather than letting a failed path be timed; the return
    // only gives the lambda its type.
    api.FailSession = [](ModHostContext*, std::uint64_t, const char* text) {
        std::fprintf(stderr, "%s\n", text);
        std::abort();
        return QUARRIX_MOD_OK;
    };
    if (keep) {
        api.DeliverGamePacket = [](ModHostContext*, std::uint64_t, std::uint32_t, const std::uint8_t* data,
                                   std::uint32_t size) {
            delivered.emplace_back(data, data + size);
            return QUARRIX_MOD_OK;
        };
    } else {
        api.DeliverGamePacket = [](ModHostContext*, std::uint64_t, std::uint32_t, const std::uint8_t* data,
                                   std::uint32_t size) {
            // Reading the last byte makes each delivery touch the data it is given.
            benchmark::DoNotOptimize(data[size - 1]);
            return QUARRIX_MOD_OK;
        };
    }
    return api;
}

// Handler for the connection's walk: acknowledgements and stream markers are ignored, messages are
// counted, and copied only when keep is set.
class CountingWalk : public quarrix::client::net::DatagramWalkHandler {
public:
    void SendAcknowledgement(std::vector<std::uint8_t>) override {}
    void HandleMessage(std::span<const std::uint8_t> message) override {
        if (keep) records.emplace_back(message.begin(), message.end());
        ++count;
    }
    void StreamMarker(std::uint8_t) override {}
    bool keep = false;
    std::size_t count = 0;
    std::vector<Bytes> records;
};

// The provider of a started session over the host table.
ModInfo StartedProvider(const ModHostApi& api) {
    ModInfo info{};
    info.size = sizeof info;
    quarrix::client::BuiltInRelayQuery(QUARRIX_MOD_API_VERSION, &info);
    if (info.initialize(info.userData, &api) != 0) std::abort();
    ModSessionInfo session{};
    session.size = sizeof session;
    session.sessionToken = 1;
    info.onSessionEvent(info.userData, QUARRIX_MOD_EVENT_SESSION_START, &session);
    return info;
}

void CheckSameRecords() {
    static const bool checked = [] {
        const Bytes datagram = RecordDatagram();
        const ModHostApi api = RecordingHost(true);
        const ModInfo info = StartedProvider(api);
        info.onIncomingPacket(info.userData, 2, datagram.data(), static_cast<std::uint32_t>(datagram.size()));
        // The provider is shut down before the connection's walk runs, and its records sit in
        // delivered.
        info.shutdown(info.userData);
        quarrix::client::net::IncomingStreams streams;
        CountingWalk walk;
        walk.keep = true;
        quarrix::client::net::WalkDatagram(streams, datagram, walk);
        // 284 is the 279 acknowledgements plus the five messages; both lists must match record by
        // record.
        if (delivered != walk.records || delivered.size() != 284) {
            std::fprintf(stderr, "the two walks cut different records\n");
            std::abort();
        }
        return true;
    }();
    benchmark::DoNotOptimize(checked);
}

void BM_NormalizeDatagram1400(benchmark::State& state) {
    CheckSameRecords();
    const Bytes datagram = RecordDatagram();
    // A host that does not keep records, so delivered does not grow during timing.
    const ModHostApi api = RecordingHost(false);
    const ModInfo info = StartedProvider(api);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            info.onIncomingPacket(info.userData, 2, datagram.data(), static_cast<std::uint32_t>(datagram.size())));
    }
    // Shutdown comes after the loop and is not timed.
    info.shutdown(info.userData);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}
BENCHMARK(BM_NormalizeDatagram1400);

void BM_ConnectionWalk1400(benchmark::State& state) {
    CheckSameRecords();
    const Bytes datagram = RecordDatagram();
    // The same stream state and handler are reused across iterations; keep stays false, so
    // messages are only counted.
    quarrix::client::net::IncomingStreams streams;
    CountingWalk walk;
    for (auto _ : state) {
        quarrix::client::net::WalkDatagram(streams, datagram, walk);
        benchmark::DoNotOptimize(walk.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}
BENCHMARK(BM_ConnectionWalk1400);

}  // namespace
