#pragma once
// The protected text store behind ProtectedText: enciphered records, one per
// page, kept inaccessible except while one record is copied out under the
// store's mutex. The process has one store, built from the records the build
// tool compiled into the program; tests build their own from sealed records.

#include "base/protected_text_record.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace quarrix::client {

class ProtectedTextStore {
public:
    // Copies record i into page i, protects the key material and makes the pages
    // inaccessible; when a step fails the store stays unavailable. `records` is
    // wiped in every case, so that no copy remains where they came from.
    explicit ProtectedTextStore(std::span<ProtectedTextRecord> records);
    ~ProtectedTextStore();
    ProtectedTextStore(const ProtectedTextStore&) = delete;
    ProtectedTextStore& operator=(const ProtectedTextStore&) = delete;

    bool Available() const;

    // Zeroes the buffer and deciphers text `id` into it. Errors as ProtectedText::Lookup.
    char* Lookup(char (&buffer)[kProtectedTextBufferSize], std::uint32_t id) const;

private:
    void WipeAndRelease();

    mutable std::mutex mutex_;
    std::byte* pages_ = nullptr;
    std::size_t pageSize_ = 0;
    std::size_t count_ = 0;
    bool available_ = false;
};

}  // namespace quarrix::client
