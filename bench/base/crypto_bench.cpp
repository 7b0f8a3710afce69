// SHA-256 of a 64 MiB file through the cryptography layer, against the
// system's sha256sum program on the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/crypto.h"

namespace {

// The file is written in 1 MiB blocks, so the loop writes exactly 64 of them.
constexpr std::size_t kFileSize = 64u * 1024 * 1024;

// Writes the high nibble first, so byte 0x3F becomes "3f".
std::string Hex(const quarrix::crypto::Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The file, written once per run and removed when the program ends.
class BenchFile {
public:
    BenchFile() {
        // The name comes from the hash of eight random bytes, so runs at the same time use
        // different files.
        std::vector<std::uint8_t> name(8);
        quarrix::crypto::RandomBytes(name);
        path_ = std::filesystem::temp_directory_path() /
                ("quarrix_sha256_bench_" + Hex(quarrix::crypto::Sha256(name)).substr(0, 16));
        std::vector<char> block(1024 * 1024);
        std::ofstream out(path_, std::ios::binary);
        for (std::size_t at = 0; at < kFileSize; at += block.size()) {
            // Each byte is bits 24 to 31 of its absolute offset times a constant, so the content
            // is the same on every run.
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at + i) * 2654435761u >> 24);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // Only the final flush is checked; a failed earlier write leaves the stream failed, so it
        // shows up here.
        if (!out.flush()) throw std::runtime_error("Cannot write the benchmark file");
    }
    ~BenchFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Built on first use by whichever benchmark runs first and destroyed at exit, which removes the
// file.
const BenchFile& File() {
    static const BenchFile file;
    return file;
}

void BM_Sha256File(benchmark::State& state) {
    const auto& path = File().Path();
    for (auto _ : state) benchmark::DoNotOptimize(quarrix::crypto::Sha256File(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumProgram(benchmark::State& state) {
    const auto& path = File().Path();
    // The reference digest is taken outside the timed loop, and each run of the program must agree
    // with it.
    const std::string expected = Hex(quarrix::crypto::Sha256File(path));
    // Single quotes keep a path with spaces as one shell word.
    const std::string command = "sha256sum '" + path.string() + "'";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("sha256sum could not be started");
            return;
        }
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        // sha256sum prints the 64 hex digits first and then the name, so only that prefix is
        // compared; a nonzero exit also fails.
        if (pclose(pipe) != 0 || !read || std::string(line).substr(0, 64) != expected) {
            state.SkipWithError("sha256sum failed or disagrees with Sha256File");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Sha256sumProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
