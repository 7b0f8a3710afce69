// Stands in for the launcher: records the arguments it got, one per line in
// hexadecimal, in "launcher-args.txt" beside itself, written whole under
// another name first, so that the test never reads half of it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path record = self.parent_path() / "launcher-args.txt";
    std::ofstream out(record.string() + ".part", std::ios::binary);
    static const char digits[] = "0123456789abcdef";
    for (int i = 1; i < argc; ++i) {
        std::string hex;
        for (const char* c = argv[i]; *c != '\0'; ++c) {
            hex.push_back(digits[static_cast<unsigned char>(*c) >> 4]);
            hex.push_back(digits[static_cast<unsigned char>(*c) & 0xF]);
        }
        out << hex << '\n';
    }
    out.close();
    std::filesystem::rename(record.string() + ".part", record);
    return 0;
}
