#pragma once
// Test passwords of several lengths and the search for copies of one in a
// range of memory: the raw bytes (UTF-8 or UTF-16) of a password of at least
// eight characters, or for any length the text inside a standard string object
// (its data pointer to its own buffer, the length, the characters and their
// terminator), which is where a short text lives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrix::test {

struct PasswordCase {
    std::size_t length;
    bool inConfigFile;
    bool failsInTheGameRun;  // else the options are refused
};

// Lengths 1, 12, 15, 16 and 64, each on the command line and in a config file,
// each refused with the options and failing in the game run.
inline std::vector<PasswordCase> AllPasswordCases() {
    std::vector<PasswordCase> cases;
    for (const std::size_t length : {1u, 12u, 15u, 16u, 64u}) {
        for (const bool inConfigFile : {false, true}) {
            for (const bool failsInTheGameRun : {false, true}) cases.push_back({length, inConfigFile, failsInTheGameRun});
        }
    }
    return cases;
}

// Half of those, for runs where each case costs seconds (a dump under Wine):
// each length from both sources, one failing the options and the other the game
// run, the two alternating from one length to the next.
inline std::vector<PasswordCase> AlternatePasswordCases() {
    std::vector<PasswordCase> cases;
    for (const PasswordCase& c : AllPasswordCases()) {
        const std::size_t index = c.length == 1 ? 0 : c.length == 12 ? 1 : c.length == 15 ? 2 : c.length == 16 ? 3 : 4;
        if (c.failsInTheGameRun == ((index + (c.inConfigFile ? 1 : 0)) % 2 == 1)) cases.push_back(c);
    }
    return cases;
}

inline std::string PasswordCaseName(const PasswordCase& c) {
    return std::to_string(c.length) + (c.inConfigFile ? "InAConfigFile" : "OnTheCommandLine") +
           (c.failsInTheGameRun ? "GameRunFails" : "OptionsRefused");
}

// The password of a case lives in static storage: neither on a stack nor on
// the heap, where it would be found as a copy.
inline char g_password[65];
inline std::size_t g_passwordLength = 0;

// Letters that depend on the length, so one case's password is not another's.
inline void MakePassword(std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        g_password[i] = static_cast<char>((i % 2 == 0 ? 'K' : 'k') + (i * 7 + length) % 16);
    }
    g_password[length] = '\0';
    g_passwordLength = length;
}

// No sanitizer checks: a stack holds poisoned guard bytes around live and
// ended frames alike.
__attribute__((no_sanitize_address)) inline bool PasswordAt(const unsigned char* at, std::size_t unit) {
    for (std::size_t i = 0; i < g_passwordLength; ++i) {
        if (at[i * unit] != static_cast<unsigned char>(g_password[i])) return false;
        for (std::size_t high = 1; high < unit; ++high) {
            if (at[i * unit + high] != 0) return false;
        }
    }
    return true;
}

// Whether `size` bytes at `bytes`, which lay at `address` in the process,
// hold the password as text of `unit`-byte characters (1 for UTF-8, 2 for UTF-16).
__attribute__((no_sanitize_address)) inline bool RangeHoldsPasswordAs(const unsigned char* bytes, std::size_t size,
                                                                     std::uintptr_t address, std::size_t unit) {
    const std::size_t length = g_passwordLength;
    const std::size_t textBytes = length * unit;
    if (length >= 8) {
        for (std::size_t at = 0; at + textBytes <= size; ++at) {
            if (PasswordAt(bytes + at, unit)) return true;
        }
    }
    constexpr std::size_t kHeader = 2 * sizeof(std::uintptr_t);
    for (std::size_t at = 0; at + kHeader + textBytes + unit <= size; at += sizeof(std::uintptr_t)) {
        std::uintptr_t words[2];
        for (std::size_t b = 0; b < sizeof words; ++b) reinterpret_cast<unsigned char*>(words)[b] = bytes[at + b];
        if (words[0] != address + at + kHeader || words[1] != length || !PasswordAt(bytes + at + kHeader, unit)) {
            continue;
        }
        bool terminated = true;
        for (std::size_t b = 0; b < unit; ++b) terminated = terminated && bytes[at + kHeader + textBytes + b] == 0;
        if (terminated) return true;
    }
    return false;
}

inline bool RangeHoldsPassword(const unsigned char* bytes, std::size_t size, std::uintptr_t address) {
    return RangeHoldsPasswordAs(bytes, size, address, 1) || RangeHoldsPasswordAs(bytes, size, address, 2);
}

}  // namespace quarrix::test
