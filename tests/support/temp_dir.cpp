/*
 * Creates a uniquely named folder under the system temporary folder for each TempDir and deletes
 * it, with everything inside, when the object goes. The free functions write and read whole
 * fixture files as raw bytes.
 */
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quarrix::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        // The name mixes a random value, a clock reading and a counter, so two objects made in the
        // same tick still get different names.
        name << "quarrix-test-" << std::hex << device() << '-' << stamp << '-' << counter++;
        path_ = std::filesystem::temp_directory_path() / name.str();
        // create_directories returns false when the folder already exists, so a clash tries a
        // fresh name, up to 100 times.
        if (std::filesystem::create_directories(path_)) return;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace quarrix::test
