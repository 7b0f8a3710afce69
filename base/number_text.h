#pragma once
// Locale-independent number reading and writing. The program never depends on
// the process locale: numbers in files, options and reports always use "." as
// the decimal point.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarrix {

struct DoubleParse {
    enum class Status { Ok, NoConversion, OutOfRange };
    Status status = Status::NoConversion;
    double value = 0.0;
    std::size_t consumed = 0;  // characters used, leading white space included
};

// Reads a double the way the C library's string-to-double conversion does in
// the "C" locale: leading white space, an optional sign, then a decimal or
// hexadecimal ("0x") floating form, "inf", "infinity" or "nan". Overflow and
// underflow give OutOfRange.
DoubleParse ParseDoubleC(std::string_view text);

// The shortest text that reads back as the same double ("C" locale).
std::string FormatDoubleShortest(double value);
// printf's "%.*g" in the "C" locale.
std::string FormatDoubleGeneral(double value, int significantDigits);

// Appends printf's "%.*f" in the "C" locale (decimals 0..60).
void AppendDoubleFixed(std::string& out, double value, int decimals);

}  // namespace quarrix
