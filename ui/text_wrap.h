#pragma once
// Word wrapping into columns of fixed-width characters, for chat lines,
// prompts and documents. Text is bytes, one character per byte; byte 10 ends a
// line.

#include <string>
#include <string_view>
#include <vector>

namespace quarrix::client::ui {

// Lines of at most `columns` characters, broken after the last space that
// fits (the space stays at the end of its line) or, without one, after
// `columns` characters. With maxLines above 0, text after that many lines is
// dropped; 0 means no limit and a negative limit gives no lines. Throws std::invalid_argument "Text column count must be positive".
std::vector<std::string> WrapText(std::string_view text, int columns, int maxLines);

// Lines of at most `columns` characters for documents: a line broken at a
// space drops that one space (a space right after a full line counts), and a
// final line feed adds no empty line. Throws std::invalid_argument "Document
// column count must be positive".
std::vector<std::string> WrapDocumentText(std::string_view text, int columns);

}  // namespace quarrix::client::ui
