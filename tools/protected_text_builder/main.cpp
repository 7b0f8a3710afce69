// Enciphers the protected text table into the records compiled into the client.
//
//   quarrix_protected_text_builder TABLE OUTPUT
//
// TABLE is base/protected_texts.txt; OUTPUT is the C++ source that defines
// g_protectedTextRecords. Every build draws fresh key material and nonces from
// the system's strong random generator, so no key lives in the source tree.
//
// The table is checked before anything is written: every identifier 0..515
// exactly once, texts of at most 511 bytes, printf conversions only in texts
// marked as formats take exactly the arguments the marker declares.

#include "base/protected_text_record.h"
#include "base/secure_wipe.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quarrix::client::ProtectedTextRecord;

constexpr std::uint32_t kTextCount = 516;

struct Entry {
    bool present = false;
    int line = 0;
    std::string text;
};

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    throw std::runtime_error(where + ": " + message);
}

// The text between double quotes at `at`, with the escapes \" \\ \n \t; after
// it only blanks and a "#" comment may follow.
std::string ReadQuoted(const std::string& line, std::size_t at, const std::string& where) {
    if (at >= line.size() || line[at] != '"') Fail(where, "expected a text in double quotes");
    std::string text;
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            const std::size_t next = line.find_first_not_of(" \t", i + 1);
            if (next != std::string::npos && line[next] != '#') Fail(where, "characters after the text");
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == line.size()) break;
        switch (line[i]) {
            case '"':
                text += '"';
                break;
            case '\\':
                text += '\\';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            default:
                Fail(where, std::string("unknown escape \\") + line[i]);
        }
    }
    Fail(where, "the text has no closing double quote");
}

// The arguments a printf format takes, in order, comma-separated: one entry
// per conversion (its length modifier and letter) and a "*" for each width or
// precision taken from the arguments. "%%" takes none.
std::string Conversions(const std::string& text, const std::string& where) {
    std::string letters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        for (; j < text.size() && std::string_view("-+ #0123456789.*").find(text[j]) != std::string_view::npos; ++j)
            if (text[j] == '*') letters += "*,";
        std::string length;
        while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos)
            length += text[j++];
        if (j == text.size() || std::string_view("diouxXeEfFgGcs").find(text[j]) == std::string_view::npos)
            Fail(where, "unsupported conversion in a format text");
        letters += length + text[j];
        letters += ',';
        i = j;
    }
    if (!letters.empty()) letters.pop_back();
    return letters;
}

std::vector<Entry> ReadTable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read " + path);
    std::vector<Entry> entries(kTextCount);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = path + ":" + std::to_string(number);

        std::size_t at = first;
        std::uint32_t id = 0;
        const std::size_t digits = line.find_first_not_of("0123456789", at);
        if (digits == at || digits - at > 3) Fail(where, "expected an identifier");
        id = static_cast<std::uint32_t>(std::stoul(line.substr(at, digits - at)));
        if (id >= kTextCount) Fail(where, "identifier " + std::to_string(id) + " is above 515");
        if (entries[id].present)
            Fail(where, "identifier " + std::to_string(id) + " is already on line " + std::to_string(entries[id].line));
        at = digits;

        std::optional<std::string> format;
        for (;;) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos || line[at] == '"') break;
            const std::size_t end = line.find_first_of(" \t", at);
            const std::string marker = line.substr(at, end - at);
            if (marker.rfind("format=", 0) == 0) {
                format = marker.substr(7);
            } else if (marker != "wire") {
                Fail(where, "unknown marker " + marker);
            }
            at = end;
        }
        std::string text = ReadQuoted(line, at == std::string::npos ? line.size() : at, where);
        if (text.size() >= quarrix::client::kProtectedTextBufferSize) Fail(where, "the text is longer than 511 bytes");
        // Interface fonts draw one glyph per byte and chat lines take only
        // 32..126; line feeds separate the lines of a few hover texts.
        for (const char c : text)
            if ((c < 32 || c > 126) && c != '\n') Fail(where, "a byte outside printable ASCII in the text");
        // A format text takes exactly the declared arguments: its callers pass
        // arguments of those types, so a reworded text cannot ask for others.
        if (format) {
            const std::string conversions = Conversions(text, where);
            if (conversions != *format)
                Fail(where, "the format takes \"" + conversions + "\", its marker says \"" + *format + "\"");
        }
        entries[id] = {true, number, std::move(text)};
    }
    for (std::uint32_t id = 0; id < kTextCount; ++id)
        if (!entries[id].present) throw std::runtime_error(path + ": no text for identifier " + std::to_string(id));
    return entries;
}

void WriteBytes(std::ostream& out, const std::uint8_t* bytes, std::size_t count) {
    out << '{';
    for (std::size_t i = 0; i < count; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%02x", i == 0 ? "" : ",", bytes[i]);
        out << hex;
    }
    out << '}';
}

std::string Generate(const std::vector<Entry>& entries) {
    const quarrix::crypto::AesGcm cipher;
    std::ostringstream out;
    out << "// Written by quarrix_protected_text_builder from base/protected_texts.txt; do not edit.\n"
           "#include \"base/protected_text_record.h\"\n\n"
           "namespace quarrix::client {\n\n"
           "// Wiped by the store at start-up, once it holds its own copy.\n"
           "ProtectedTextRecord g_protectedTextRecords["
        << kTextCount << "] = {\n";
    for (std::uint32_t id = 0; id < kTextCount; ++id) {
        ProtectedTextRecord record = quarrix::client::SealProtectedText(cipher, id, entries[id].text);
        out << "    {" << record.textLength << "u, " << record.keyMaterialLength << "u, ";
        WriteBytes(out, record.nonce, sizeof record.nonce);
        out << ", ";
        WriteBytes(out, record.tag, sizeof record.tag);
        out << ", ";
        WriteBytes(out, record.keyMaterial, record.keyMaterialLength);
        out << ", ";
        WriteBytes(out, record.cipherText, record.textLength);
        out << "},\n";
        quarrix::SecureWipe(&record, sizeof record);
    }
    out << "};\n\n}  // namespace quarrix::client\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quarrix_protected_text_builder TABLE OUTPUT\n";
        return 2;
    }
    try {
        const std::string source = Generate(ReadTable(argv[1]));
        // Written in one go, so that a failed run leaves no half file behind.
        const std::string temporary = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << source;
            if (!out.flush()) throw std::runtime_error("Cannot write " + temporary);
        }
        std::remove(argv[2]);
        if (std::rename(temporary.c_str(), argv[2]) != 0)
            throw std::runtime_error("Cannot write " + std::string(argv[2]));
    } catch (const std::exception& error) {
        std::cerr << "quarrix_protected_text_builder: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
