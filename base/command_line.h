#pragma once
// Building a Windows command line from an argument list, so that the Windows
// command-line splitting rules read back exactly the same arguments.

#include <string>
#include <string_view>
#include <vector>

namespace quarrix {

// Quoting that the Windows command-line splitting rules read back as the same
// argument; an empty argument becomes "".
template <typename Char>
std::basic_string<Char> QuoteArgument(std::basic_string_view<Char> argument) {
    bool needsQuotes = argument.empty();
    for (Char c : argument) {
        if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == Char('"')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) return std::basic_string<Char>(argument);
    std::basic_string<Char> quoted(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            ++backslashes;
        } else if (c == Char('"')) {
            quoted.append(2 * backslashes + 1, Char('\\'));
            quoted.push_back(c);
            backslashes = 0;
        } else {
            quoted.append(backslashes, Char('\\'));
            quoted.push_back(c);
            backslashes = 0;
        }
    }
    quoted.append(2 * backslashes, Char('\\'));
    quoted.push_back(Char('"'));
    return quoted;
}

// "\"PROGRAM\"" then " " and the quoted form of each argument.
template <typename Char>
std::basic_string<Char> BuildCommandLine(std::basic_string_view<Char> program,
                                         const std::vector<std::basic_string<Char>>& arguments) {
    std::basic_string<Char> line(1, Char('"'));
    line.append(program);
    line.push_back(Char('"'));
    for (const auto& argument : arguments) {
        line.push_back(Char(' '));
        line.append(QuoteArgument(std::basic_string_view<Char>(argument)));
    }
    return line;
}

}  // namespace quarrix
