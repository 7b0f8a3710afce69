#pragma once
// The process-wide cache of compiled GPU programs behind CompileShader
// (renderer/d3d11/d3d11_shader_compiler.h): every program is compiled once per
// process, whichever backend asks for it. Portable so that its rules are
// tested natively; the Direct3D side supplies the compile call and the blob.
//
// The key of a compile is every input that can change its code:
//
//   source bytes | 0 | source name | 0 | entry | 0 | profile |
//   flags1 (4 bytes, little-endian) | flags2 (4 bytes, little-endian) |
//   for each macro: 0 | name | 0 | definition

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace ge::renderer {

struct ShaderMacroText {
    const char* name = nullptr;        // null ends a macro list
    const char* definition = nullptr;  // null counts as empty
};

// The key described above; null texts count as empty and macros end at the
// first entry without a name.
std::string ShaderCacheKey(std::string_view source, const char* source_name, const char* entry, const char* profile,
                           std::uint32_t flags1, std::uint32_t flags2, const ShaderMacroText* macros);

// A map from key to compiled blob under one mutex that is held while a program
// compiles, so that compiles are serialised and each runs once. Blob is a
// reference-counted handle (copying it takes a reference).
template <typename Blob>
class ShaderCompileCache {
public:
    // The cached blob of key, or the result of compile(blob), which returns a
    // result code (negative: failure). Only a success with a blob is stored;
    // when another caller stored the key meanwhile, the first blob stays.
    // Sets from_cache when nothing was compiled.
    template <typename Compile>
    std::int32_t Find(const std::string& key, Blob& blob, bool& from_cache, Compile&& compile) {
        std::lock_guard lock(mutex_);
        const auto found = blobs_.find(key);
        if (found != blobs_.end()) {
            blob = found->second;
            from_cache = true;
            return 0;
        }
        from_cache = false;
        const std::int32_t result = compile(blob);
        if (result >= 0 && blob) blobs_.emplace(key, blob);
        return result;
    }

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return blobs_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Blob> blobs_;
};

}  // namespace ge::renderer
