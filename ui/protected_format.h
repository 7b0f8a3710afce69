#pragma once
// Protected texts used as printf formats. Only texts the table marks with
// their conversions may be formats (the build checks the marker against the
// text); the caller passes exactly those arguments.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/protected_text.h"

namespace quarrix::client::ui {

// The text `id` formatted with the arguments into a buffer of `Size` bytes
// (longer results are cut), the looked-up format wiped afterwards.
template <std::size_t Size, typename... Args>
std::string FormatProtectedText(std::uint32_t id, Args... args) {
    ProtectedTextBuffer format;
    char text[Size];
    std::snprintf(text, Size, format.Lookup(id), args...);
    return text;
}

}  // namespace quarrix::client::ui
