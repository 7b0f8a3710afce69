#pragma once
// Reading text files and captured output as lines, whatever their line ends.

#include <sstream>
#include <string>
#include <vector>

namespace quarrix::test {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quarrix::test
