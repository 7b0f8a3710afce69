// Keymap files are player-edited text: reading one and applying the vehicle
// rules must end in bindings or the loader's exception, never worse.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "input/keymap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<InputBinding> bindings;
    try {
        ReadKeymap(in, bindings);
    } catch (const std::runtime_error&) {
    }
    ApplyKeymapRules(bindings, size == 0 ? 0 : data[0] % 4);
    for (const InputBinding& binding : bindings) ParseBindingKey(binding.key);
    return 0;
}
