#include "base/crypto.h"

#include <fstream>
#include <vector>

namespace quarrix::crypto {

CryptoError::CryptoError(CryptoFailure failure, const std::string& message)
    : std::runtime_error(message), failure_(failure) {}

Sha256Digest Sha256File(const std::filesystem::path& path) {
    const auto readFailure = [&path] {
        const std::u8string name = path.u8string();
        return std::runtime_error("Could not read " + std::string(name.begin(), name.end()));
    };
    std::ifstream file(path, std::ios::binary);
    if (!file) throw readFailure();
    Sha256Hasher hasher;
    std::vector<char> block(kSha256FileBlockSize);
    for (;;) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count > 0) hasher.Update({reinterpret_cast<const std::uint8_t*>(block.data()), count});
        if (file.eof()) break;
        if (!file) throw readFailure();
    }
    return hasher.Finish();
}

bool ConstantTimeEqual(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    // Every byte is visited; the volatile accumulator keeps the compiler from
    // turning the loop into an early-exit comparison.
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace quarrix::crypto
