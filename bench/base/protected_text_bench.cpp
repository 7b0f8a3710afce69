// One protected text lookup (two page-protection changes, key material
// unprotection, key construction, decipherment) against copying a plain text
// of the same kind into the same buffer.
#include <benchmark/benchmark.h>

#include "base/protected_text.h"

namespace {

void BM_ProtectedTextLookup(benchmark::State& state) {
    quarrix::client::ProtectedText::Buffer buffer;
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::client::ProtectedText::Lookup(buffer, 226));
    quarrix::client::ProtectedText::Wipe(buffer);
}
BENCHMARK(BM_ProtectedTextLookup);

void BM_ProtectedTextCopyPlain(benchmark::State& state) {
    quarrix::client::ProtectedText::Buffer buffer;
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::client::ProtectedText::CopyPlain(buffer, "Command"));
}
BENCHMARK(BM_ProtectedTextCopyPlain);

}  // namespace
