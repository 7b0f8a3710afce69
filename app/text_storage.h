#pragma once
// TextStorage: read, atomic write and locked read-modify-write of the small text
// files that the player may edit (the preferences).
//
// Companion files of a target P are named by appending to P's full path:
//   P.tmp   the text being written; moved onto P in one step
//   P.lock  the cross-process lock of Update: an exclusive open of this file
// A crash while writing leaves the old or the new P, never a half-written one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarrix::client {

class TextStorage {
public:
    using Transform = std::function<std::string(const std::string&)>;

    virtual ~TextStorage() = default;

    // The whole file, carriage returns before line feeds dropped; nullopt when
    // it cannot be opened (typically: it does not exist).
    virtual std::optional<std::string> Read(const std::filesystem::path& path) = 0;
    // Under P.lock: reads P (missing: empty text), applies the transform and
    // writes the result. Throws std::runtime_error "Settings are being saved
    // elsewhere. Please retry." at once when another caller, in this or another
    // process, holds the lock; the transform is then not called.
    virtual void Update(const std::filesystem::path& path, const Transform& transform) = 0;
    // Writes P.tmp, flushes it to disk and moves it onto P. Throws
    // std::runtime_error "Cannot save client preferences" when P.tmp cannot be
    // written and "Cannot replace client preferences" when the move fails; P is
    // then unchanged.
    virtual void Write(const std::filesystem::path& path, const std::string& text) = 0;

    // The process-wide file-system implementation.
    static TextStorage& Instance();
};

}  // namespace quarrix::client
