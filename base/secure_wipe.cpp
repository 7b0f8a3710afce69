#include "base/secure_wipe.h"

#include <cstring>

namespace quarrix {

void SecureWipe(void* data, std::size_t size) {
    if (data == nullptr || size == 0) return;
    std::memset(data, 0, size);
    // The barrier makes the stores observable, so they cannot be removed as dead.
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace quarrix
