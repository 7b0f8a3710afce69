#include "app/text_storage.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/text_storage_files.h"

namespace quarrix::client {
namespace {

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path companion = path;
    companion += suffix;
    return companion;
}

// The text-mode reading of the file on every platform: a carriage return that
// precedes a line feed is dropped. (The file is opened in binary so that a
// Ctrl-Z byte does not end the text early on Windows and lose what follows at
// the next merge.)
std::string DropCarriageReturns(std::string bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    return text;
}

class Files final : public TextStorage {
public:
    std::optional<std::string> Read(const std::filesystem::path& path) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return DropCarriageReturns(std::move(bytes).str());
    }

    void Update(const std::filesystem::path& path, const Transform& transform) override {
        const auto lock = files::TryLockFile(WithSuffix(path, ".lock"));
        if (!lock) throw std::runtime_error("Settings are being saved elsewhere. Please retry.");
        const std::string current = Read(path).value_or(std::string());
        Write(path, transform(current));
    }

    void Write(const std::filesystem::path& path, const std::string& text) override {
        const std::filesystem::path temporary = WithSuffix(path, ".tmp");
        if (!files::WriteFileDurably(temporary, text)) throw std::runtime_error("Cannot save client preferences");
        if (!files::ReplaceFileDurably(temporary, path)) {
            throw std::runtime_error("Cannot replace client preferences");
        }
    }
};

}  // namespace

TextStorage& TextStorage::Instance() {
    static Files files;
    return files;
}

}  // namespace quarrix::client
