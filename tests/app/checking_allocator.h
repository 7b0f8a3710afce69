#pragma once
// A checking replacement of the global operator new and delete, linked into
// one test program only. While a watch is open it reports every block that is
// freed still holding one of the watched texts, and it can search the blocks
// still alive for them: the two places a secret must never be found once the
// code that held it has let it go.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarrix::test {

class SecretWatch {
public:
    // Texts of at least 8 bytes; the test keeps its own copies of them out of
    // the heap (or alive until the watch ends).
    explicit SecretWatch(std::vector<std::string_view> secrets);
    ~SecretWatch();
    SecretWatch(const SecretWatch&) = delete;
    SecretWatch& operator=(const SecretWatch&) = delete;

    // Blocks freed while the watch was open that held a secret, one line each.
    std::vector<std::string> FreedWithSecret() const;
    // Blocks alive now (allocated with new) that hold a secret.
    std::size_t LiveBlocksWithSecret() const;
};

}  // namespace quarrix::test
