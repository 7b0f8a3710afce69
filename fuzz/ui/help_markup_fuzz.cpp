// The message of the day comes from the server: whatever it holds, the markup
// conversion ends, never makes the text longer (every tag and entity is at
// least as long as what it becomes),
// and wraps into lines no wider than asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/help_viewer.h"
#include "ui/text_wrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrix::client::ui;
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    const std::string text = ConvertHelpMarkup(markup);
    if (text.size() > size) std::abort();
    for (const int columns : {1, 97}) {
        for (const std::string& line : WrapDocumentText(text, columns)) {
            if (line.size() > static_cast<std::size_t>(columns)) std::abort();
        }
    }
    return 0;
}
