#include "base/protected_text.h"

#include "base/protected_text_store.h"
#include "base/secure_wipe.h"

#include <cstring>
#include <stdexcept>

namespace quarrix::client {

// The records written by the build tool (protected_text_records.cpp, generated).
// Not const: they are wiped once the store has its copy.
extern ProtectedTextRecord g_protectedTextRecords[ProtectedText::kTextCount];

namespace {

// Never destroyed: work on a detached thread (a map search, a web request)
// may still look texts up while the process exits and destroys its statics.
// Its pages go with the process.
ProtectedTextStore& ProcessStore() {
    static ProtectedTextStore& store = *new ProtectedTextStore(g_protectedTextRecords);
    return store;
}

// The store is built during static initialisation, before the entry point, so
// that the program image keeps no readable copy of the records once it runs.
[[maybe_unused]] const bool g_storeBuilt = (ProcessStore(), true);

}  // namespace

char* ProtectedText::Lookup(Buffer& buffer, std::uint32_t id) {
    return ProcessStore().Lookup(buffer, id);
}

char* ProtectedText::CopyPlain(Buffer& buffer, const char* text) {
    std::memset(buffer, 0, sizeof buffer);
    if (text == nullptr) throw std::invalid_argument("Protected text identifier");
    // Reads no further than the buffer could take.
    const void* end = std::memchr(text, '\0', kBufferSize);
    if (end == nullptr) throw std::length_error("Protected text length");
    std::memcpy(buffer, text, static_cast<const char*>(end) - text + 1);
    return buffer;
}

void ProtectedText::Wipe(Buffer& buffer) {
    SecureWipe(buffer, sizeof buffer);
}

std::string ProtectedTextString(std::uint32_t id) {
    ProtectedTextBuffer text;
    return std::string(text.Lookup(id));
}

}  // namespace quarrix::client
