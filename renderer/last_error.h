#pragma once
// The last-error convention of the backends: an operation that fails returns
// false (or a 0 handle) and leaves the reason in a text that stays readable
// until the next failure. Most texts name the failed step and a 32-bit result
// code, "step (0x80070057)"; the code is the device's own, or one of the two
// below for refused arguments and failed allocations.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ge::renderer {

inline constexpr std::uint32_t kResultInvalidArgument = 0x80070057u;
inline constexpr std::uint32_t kResultOutOfMemory = 0x8007000Eu;

// "step (0x%08lx)": the step's name and the code as eight lower-case hex digits.
std::string FormatFailure(std::string_view step, std::uint32_t code);

// Shortens text to at most max_bytes without splitting a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes);

// A last-error text in a fixed buffer of Capacity bytes (terminator included);
// longer texts, such as compiler messages, are cut to fit.
template <std::size_t Capacity>
class LastErrorText {
    static_assert(Capacity >= 2);

public:
    void Set(std::string_view text) {
        const std::size_t length = Utf8PrefixLength(text, Capacity - 1);
        std::copy_n(text.data(), length, buffer_.data());
        buffer_[length] = '\0';
    }
    void SetFailure(std::string_view step, std::uint32_t code) { Set(FormatFailure(step, code)); }
    const char* Text() const { return buffer_.data(); }

private:
    std::array<char, Capacity> buffer_{};
};

}  // namespace ge::renderer
