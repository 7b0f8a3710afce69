// Base64 of a bug report's largest screenshot (1,200,000 bytes) by the
// client's encoder and by OpenSSL's EVP_EncodeBlock in the same run; both must
// give the same text (checked before timing).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lobby/bug_report_upload.h"

namespace {

// Built once on first call from a linear congruential generator, so every run times the same
// bytes; each byte is the top eight bits of the 32-bit state, since the low bits of such a
// generator repeat after short cycles.
const std::vector<std::uint8_t>& Screenshot() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(1200000);
        std::uint32_t state = 0x12345678u;
        for (std::uint8_t& byte : data) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        return data;
    }();
    return bytes;
}

std::string OpenSslBase64(const std::vector<std::uint8_t>& bytes) {
    // Every three input bytes give four characters, and a last partial group is padded to four;
    // 1,200,000 bytes give 1,600,000 characters, plus one for the terminating NUL that
    // EVP_EncodeBlock writes.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    // The returned length leaves out that NUL, so the resize drops it and the text compares equal
    // to the client's.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void CheckAgreement() {
    // Being static, the comparison runs once per process, in whichever benchmark runs first; a
    // mismatch aborts before any encoder is timed.
    static const bool agree = quarrix::client::EncodeBase64(Screenshot()) == OpenSslBase64(Screenshot());
    if (!agree) std::abort();
}

void BM_ClientEncodeBase64(benchmark::State& state) {
    CheckAgreement();
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::client::EncodeBase64(Screenshot()));
    // Both benchmarks count input bytes, not output characters, so their throughputs share one
    // base.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Screenshot().size()));
}
BENCHMARK(BM_ClientEncodeBase64)->Unit(benchmark::kMicrosecond);

void BM_OpenSslEncodeBlock(benchmark::State& state) {
    CheckAgreement();
    for (auto _ : state) benchmark::DoNotOptimize(OpenSslBase64(Screenshot()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Screenshot().size()));
}
BENCHMARK(BM_OpenSslEncodeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
