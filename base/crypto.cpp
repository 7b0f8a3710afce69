#include "base/crypto.h"

#include <algorithm>
#include <vector>

#include "base/regular_file.h"

namespace quarrix::crypto {

CryptoError::CryptoError(CryptoFailure failure, const std::string& message)
    : std::runtime_error(message), failure_(failure) {}

Sha256Digest Sha256File(const std::filesystem::path& path) {
    const auto readFailure = [&path] {
        const std::u8string name = path.u8string();
        return std::runtime_error("Could not read " + std::string(name.begin(), name.end()));
    };
    // Map files named by a manifest and update files: a device name or a FIFO
    // is refused rather than read.
    client::RegularFile file;
    if (file.Open(path) != client::FileReadResult::Ok) throw readFailure();
    Sha256Hasher hasher;
    std::vector<std::uint8_t> block(kSha256FileBlockSize);
    for (std::uint64_t offset = 0; offset < file.Size();) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), file.Size() - offset));
        if (!file.ReadAt(offset, {block.data(), count})) throw readFailure();
        hasher.Update({block.data(), count});
        offset += count;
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
