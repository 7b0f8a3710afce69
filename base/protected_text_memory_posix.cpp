// Pages and key material protection of the protected text store on POSIX
// systems. mmap/mprotect stand in for the Windows page protection. There is no
// same-process memory protection service, so key material is masked with a
// pad drawn from the strong random generator when the process first protects
// anything; the pad never leaves the process.
#include "base/protected_text_memory.h"

#include "base/crypto.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace quarrix::client::protected_text_memory {
namespace {

struct Pad {
    std::array<std::uint8_t, 256> bytes{};
    bool ready = false;

    Pad() {
        try {
            crypto::RandomBytes(bytes);
            ready = true;
        } catch (const crypto::CryptoError&) {
        }
    }
};

bool Mask(void* data, std::size_t bytes) {
    static const Pad pad;
    if (!pad.ready || bytes % 16 != 0) return false;
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < bytes; ++i) out[i] ^= pad.bytes[i % pad.bytes.size()];
    return true;
}

}  // namespace

std::size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void* AllocatePages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void FreePages(void* pages, std::size_t bytes) {
    if (pages != nullptr) munmap(pages, bytes);
}

bool MakeNoAccess(void* pages, std::size_t bytes) {
    return mprotect(pages, bytes, PROT_NONE) == 0;
}

bool MakeReadOnly(void* pages, std::size_t bytes) {
    return mprotect(pages, bytes, PROT_READ) == 0;
}

bool MakeWritable(void* pages, std::size_t bytes) {
    return mprotect(pages, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool ProtectKeyMaterial(void* data, std::size_t bytes) {
    return Mask(data, bytes);
}

bool UnprotectKeyMaterial(void* data, std::size_t bytes) {
    return Mask(data, bytes);
}

}  // namespace quarrix::client::protected_text_memory
