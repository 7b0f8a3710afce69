/*
 * Wraps D3DCompile with a process-wide cache of compiled blobs. A call with an include handler
 * compiles directly. Every other call builds a key from the source text, name, entry, profile,
 * both flag words and the macros, and lets the cache run the compile lambda for that key. The
 * message blob is filled only by that lambda, and the code blob is handed out only on success.
 */
#include "renderer/d3d11/d3d11_shader_compiler.h"

#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "renderer/shader_compile_cache.h"

namespace ge::renderer {
namespace {

using Microsoft::WRL::ComPtr;

// These checks are what allow the macro array to be reinterpreted as ShaderMacroText when the
// cache key is built.
static_assert(sizeof(ShaderMacroText) == sizeof(D3D_SHADER_MACRO) &&
              offsetof(ShaderMacroText, name) == offsetof(D3D_SHADER_MACRO, Name) &&
              offsetof(ShaderMacroText, definition) == offsetof(D3D_SHADER_MACRO, Definition));

ShaderCompileCache<ComPtr<ID3DBlob>>& Cache() {
    // Made on first use and destroyed at process exit.
    static ShaderCompileCache<ComPtr<ID3DBlob>> cache;
    return cache;
}

}  // namespace

HRESULT CompileShader(const void* source, std::size_t source_size, const char* source_name,
                      const D3D_SHADER_MACRO* macros, ID3DInclude* include, const char* entry, const char* profile,
                      UINT flags1, UINT flags2, ID3DBlob** code, ID3DBlob** messages) {
    if (include != nullptr) {
        return D3DCompile(source, source_size, source_name, macros, include, entry, profile, flags1, flags2, code,
                          messages);
    }
    const std::string key = ShaderCacheKey(std::string_view(static_cast<const char*>(source), source_size),
                                           source_name, entry, profile, flags1, flags2,
                                           reinterpret_cast<const ShaderMacroText*>(macros));
    ComPtr<ID3DBlob> blob;
    ComPtr<ID3DBlob> compile_messages;
    bool from_cache = false;
    const HRESULT hr = Cache().Find(key, blob, from_cache, [&](ComPtr<ID3DBlob>& out) {
        return static_cast<std::int32_t>(D3DCompile(source, source_size, source_name, macros, nullptr, entry, profile,
                                                    flags1, flags2, &out, &compile_messages));
    });
    // When messages is requested it is always written. It is null when no compile ran or the
    // compiler produced no messages.
    if (messages != nullptr) *messages = compile_messages.Detach();
    if (code != nullptr) *code = SUCCEEDED(hr) ? blob.Detach() : nullptr;
    return hr;
}

std::size_t CompiledShaderCount() {
    return Cache().Size();
}

}  // namespace ge::renderer
