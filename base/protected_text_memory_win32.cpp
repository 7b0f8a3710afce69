// Pages and same-process memory protection of the protected text store on
// Windows: VirtualAlloc/VirtualProtect and CryptProtectMemory.
#include "base/protected_text_memory.h"

#include "base/windows_win32.h"

#include <dpapi.h>

namespace quarrix::client::protected_text_memory {
namespace {

// Changes the protection of an already allocated range. VirtualProtect requires a place for the
// previous protection, which is then discarded.
bool Protect(void* pages, std::size_t bytes, DWORD protection) {
    DWORD previous = 0;
    return VirtualProtect(pages, bytes, protection, &previous) != FALSE;
}

}  // namespace

std::size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // GetSystemInfo reports no failure, so its page size is returned as it stands.
    return info.dwPageSize;
}

void* AllocatePages(std::size_t bytes) {
    // Reserves and commits in one call; VirtualAlloc returns null on failure, as the header
    // promises.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreePages(void* pages, std::size_t) {
    // MEM_RELEASE needs a size of zero and the base address VirtualAlloc returned, so the byte
    // count goes unused.
    if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

bool MakeNoAccess(void* pages, std::size_t bytes) {
    return Protect(pages, bytes, PAGE_NOACCESS);
}

bool MakeReadOnly(void* pages, std::size_t bytes) {
    return Protect(pages, bytes, PAGE_READONLY);
}

bool MakeWritable(void* pages, std::size_t bytes) {
    return Protect(pages, bytes, PAGE_READWRITE);
}

bool ProtectKeyMaterial(void* data, std::size_t bytes) {
    // CRYPTPROTECTMEMORY_SAME_PROCESS ties the encryption to this process, so only this process
    // can undo it. The byte count must be a multiple of the 16-byte block size.
    return CryptProtectMemory(data, static_cast<DWORD>(bytes), CRYPTPROTECTMEMORY_SAME_PROCESS) != FALSE;
}

bool UnprotectKeyMaterial(void* data, std::size_t bytes) {
    // Reverses ProtectKeyMaterial in place, with the same flag and the same block-size rule.
    return CryptUnprotectMemory(data, static_cast<DWORD>(bytes), CRYPTPROTECTMEMORY_SAME_PROCESS) != FALSE;
}

}  // namespace quarrix::client::protected_text_memory
