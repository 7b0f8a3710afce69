#pragma once
// Wiping secrets (login tickets, tokens, passwords, keys) from memory.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quarrix {

// Overwrites the bytes with zero; the compiler may not drop it.
void SecureWipe(void* data, std::size_t size);

// Zeroes the processor's vector registers and then `bytes` of the stack below
// the caller's frame, for a caller that is about to wait (a fatal-error box)
// after handling secrets. Frames that have ended keep their bytes until a later
// call overwrites them: a short text that lived inside a string object, or
// registers that were saved there. Registers keep what the last copy moved
// through them, and the system saves them on the stack (the dynamic linker on a
// function's first call, a signal) or into a dump.
void WipeRegistersAndStackBelow(std::size_t bytes);

// Zeroes the string's whole buffer (its capacity: an older, longer secret may
// still lie past the size) and empties it.
template <typename Char>
void SecureWipe(std::basic_string<Char>& text) {
    SecureWipe(text.data(), text.capacity() * sizeof(Char));
    text.clear();
}

template <typename Char>
void SecureWipe(std::vector<std::basic_string<Char>>& texts) {
    for (auto& text : texts) SecureWipe(text);
    texts.clear();
}

// An allocator that zeroes every block before it gives it back, so a container
// that grows or dies leaves no copy of a secret in freed memory.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* data, std::size_t count) noexcept {
        SecureWipe(data, count * sizeof(T));
        std::allocator<T>().deallocate(data, count);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// Wipes the strings it was given when the scope ends, exceptions included.
class WipeOnExit {
public:
    WipeOnExit() = default;
    explicit WipeOnExit(std::string& text) { Add(text); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() {
        for (std::string* text : texts_) SecureWipe(*text);
    }
    void Add(std::string& text) { texts_.push_back(&text); }

private:
    std::vector<std::string*> texts_;
};

}  // namespace quarrix
