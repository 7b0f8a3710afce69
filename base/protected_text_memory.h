#pragma once
// The operating system's part of the protected text store: pages that can be
// made inaccessible, and same-process protection of key material.

#include <cstddef>

namespace quarrix::client::protected_text_memory {

// The page size, or 0 when the system does not tell.
std::size_t PageSize();

// Reserves and commits `bytes` (a multiple of the page size), readable and
// writable; null on failure.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages, std::size_t bytes);

bool MakeNoAccess(void* pages, std::size_t bytes);
bool MakeReadOnly(void* pages, std::size_t bytes);
bool MakeWritable(void* pages, std::size_t bytes);

// Enciphers or deciphers key material in place with a key private to this
// process; `bytes` is a multiple of 16. The protected form may be copied and
// unprotected elsewhere in the same process.
bool ProtectKeyMaterial(void* data, std::size_t bytes);
bool UnprotectKeyMaterial(void* data, std::size_t bytes);

}  // namespace quarrix::client::protected_text_memory
