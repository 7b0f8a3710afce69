// A map folder's "state" arrives from the map service and a draft's from
// disk: whatever it holds, it reads into objects and kept lines, or fails
// with one of its messages, and what it read writes back to a text that
// reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "editor/editable_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quarrix::client::EditableMap;
    EditableMap map;
    try {
        map.ReadState(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    EditableMap again;
    again.ReadState(map.WriteState());
    if (again.objects != map.objects || again.kept_lines != map.kept_lines) std::abort();
    return 0;
}
