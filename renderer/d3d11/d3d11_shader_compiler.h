#pragma once
// CompileShader: D3DCompile with a process-wide cache of the compiled blobs,
// so that each program (source, name, entry, profile, flags, macros) is
// compiled once per process however many backends ask for it. Compiles are
// serialised under the cache's mutex. A call with an include handler is
// passed straight to D3DCompile and never cached.

#include <d3dcompiler.h>

#include <cstddef>

#include "base/windows_win32.h"

namespace ge::renderer {

// Exactly the arguments and result of D3DCompile. On a cache hit the message
// blob (when asked for) is cleared and the code blob is the cached one with a
// reference of its own.
HRESULT CompileShader(const void* source, std::size_t source_size, const char* source_name,
                      const D3D_SHADER_MACRO* macros, ID3DInclude* include, const char* entry, const char* profile,
                      UINT flags1, UINT flags2, ID3DBlob** code, ID3DBlob** messages);

// Programs held by the cache; for diagnostics and tests.
std::size_t CompiledShaderCount();

}  // namespace ge::renderer
