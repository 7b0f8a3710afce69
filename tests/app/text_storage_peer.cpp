// A second client process for the text storage tests:
//
//   text_storage_peer update <path> <text>
//
// replaces the file's text through TextStorage::Update and prints "updated", or
// prints the error's message and exits with 1.

#include <cstdio>
#include <exception>
#include <string>

#include "app/text_storage.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "update") {
        std::fputs("usage: text_storage_peer update <path> <text>\n", stderr);
        return 2;
    }
    const std::string text = argv[3];
    try {
        quarrix::client::TextStorage::Instance().Update(std::filesystem::path(argv[2]),
                                                        [&text](const std::string&) { return text; });
    } catch (const std::exception& error) {
        std::fputs(error.what(), stdout);
        return 1;
    }
    std::fputs("updated", stdout);
    return 0;
}
