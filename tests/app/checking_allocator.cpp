/*
 * Replaces the global operator new and delete for the test program with malloc-backed blocks, each
 * carrying a Header that links it into one circular list of live blocks, all guarded by a spin
 * lock. A SecretWatch registers up to four texts. While it is open, Release unlinks each block
 * being freed, scans it for those texts, and records matches in a fixed array of sixteen hits.
 * FreedWithSecret reads the hits back and LiveBlocksWithSecret walks the live list. Code holding
 * the lock must never allocate, since new would spin on the same flag forever.
 */
#include "tests/app/checking_allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quarrix::test {
namespace {

// Every block carries this header in front of it and sits on one list of live
// blocks, so that the live ones can be searched.
struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    // The size the caller asked for, which may be 0; the scans read exactly this many bytes after
    // the header.
    std::size_t size;
};

std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
// Sentinel of the circular list: the list is empty when both links point back at it, so insert and
// unlink never test for null.
Header g_live{&g_live, &g_live, 0};

constexpr std::size_t kMaxSecrets = 4;
constexpr std::size_t kMaxHits = 16;
// Set and cleared only under the lock, and Release reads it while holding the lock, so a relaxed
// load is enough.
std::atomic<bool> g_watching{false};
std::string_view g_secrets[kMaxSecrets];
std::size_t g_secretCount = 0;
// Hits are recorded without allocating: the secret's index and the block size.
struct Hit {
    std::size_t secret;
    std::size_t size;
};
Hit g_hits[kMaxHits];
// Counts hits since the last SecretWatch opened; it stops at kMaxHits and any later hits are
// dropped.
std::size_t g_hitCount = 0;

class Locked {
public:
    // Spins rather than blocks and is not re-entrant: anything that calls new or delete while
    // holding it waits forever, which is why the scans and hit records never allocate.
    Locked() {
        while (g_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { g_lock.clear(std::memory_order_release); }
};

bool Holds(const void* data, std::size_t size, std::string_view secret) {
    // A block shorter than the secret cannot hold it; this also covers zero-size blocks.
    if (size < secret.size()) return false;
    const char* bytes = static_cast<const char*>(data);
    // Tries every start offset where the whole secret fits, checking the first byte before the
    // full memcmp; for a 10-byte block and an 8-byte secret it tries offsets 0, 1 and 2.
    for (std::size_t i = 0; i + secret.size() <= size; ++i) {
        if (bytes[i] == secret[0] && std::memcmp(bytes + i, secret.data(), secret.size()) == 0) return true;
    }
    return false;
}

void* Allocate(std::size_t size) {
    // A zero-byte request still gets one byte after the header so each call returns a distinct
    // pointer, though the header records 0.
    void* raw = std::malloc(sizeof(Header) + (size == 0 ? 1 : size));
    if (raw == nullptr) throw std::bad_alloc();
    Header* header = static_cast<Header*>(raw);
    header->size = size;
    // Only the list links need the lock; new blocks go in right after the sentinel.
    Locked lock;
    header->previous = &g_live;
    header->next = g_live.next;
    g_live.next->previous = header;
    g_live.next = header;
    // The caller's memory starts just past the header, aligned for any type by the Header's
    // alignas.
    return header + 1;
}

void Release(void* block) {
    if (block == nullptr) return;
    // Steps back to the header Allocate put in front, so only pointers from Allocate may arrive
    // here.
    Header* header = static_cast<Header*>(block) - 1;
    {
        Locked lock;
        header->previous->next = header->next;
        header->next->previous = header->previous;
        if (g_watching.load(std::memory_order_relaxed)) {
            for (std::size_t s = 0; s < g_secretCount; ++s) {
                // One block can add one hit for each secret it holds.
                if (g_hitCount < kMaxHits && Holds(block, header->size, g_secrets[s])) {
                    g_hits[g_hitCount++] = {s, header->size};
                }
            }
        }
    }
    // Freed after the lock is released; the contents were scanned above while still readable.
    std::free(header);
}

}  // namespace

SecretWatch::SecretWatch(std::vector<std::string_view> secrets) {
    Locked lock;
    g_secretCount = 0;
    for (const std::string_view secret : secrets) {
        // Secrets shorter than 8 bytes, or beyond the fourth, are dropped without notice.
        if (g_secretCount < kMaxSecrets && secret.size() >= 8) g_secrets[g_secretCount++] = secret;
    }
    // Opening a watch clears hits left from an earlier one.
    g_hitCount = 0;
    g_watching = true;
}

SecretWatch::~SecretWatch() {
    Locked lock;
    g_watching = false;
    g_secretCount = 0;
}

std::vector<std::string> SecretWatch::FreedWithSecret() const {
    // Copies the hits under the lock and builds the strings after releasing it, since building
    // them allocates and new would spin on the held lock.
    Hit hits[kMaxHits];
    std::size_t count = 0;
    {
        Locked lock;
        count = g_hitCount;
        std::memcpy(hits, g_hits, sizeof hits);
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back("secret " + std::to_string(hits[i].secret) + " in a freed block of " +
                        std::to_string(hits[i].size) + " bytes");
    }
    return lines;
}

std::size_t SecretWatch::LiveBlocksWithSecret() const {
    Locked lock;
    std::size_t found = 0;
    // Holds the lock for the whole walk so no block is unlinked or freed mid-scan; Holds itself
    // does not allocate.
    for (Header* header = g_live.next; header != &g_live; header = header->next) {
        for (std::size_t s = 0; s < g_secretCount; ++s) {
            if (Holds(header + 1, header->size, g_secrets[s])) {
                ++found;
                // A block is counted once however many secrets it holds.
                break;
            }
        }
    }
    return found;
}

}  // namespace quarrix::test

void* operator new(std::size_t size) {
    return quarrix::test::Allocate(size);
}
void* operator new[](std::size_t size) {
    return quarrix::test::Allocate(size);
}
// The nothrow forms turn Allocate's bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return quarrix::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return quarrix::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    quarrix::test::Release(block);
}
void operator delete[](void* block) noexcept {
    quarrix::test::Release(block);
}
// The size argument is unused; Release finds the header from the pointer alone.
void operator delete(void* block, std::size_t) noexcept {
    quarrix::test::Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    quarrix::test::Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    quarrix::test::Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    quarrix::test::Release(block);
}
