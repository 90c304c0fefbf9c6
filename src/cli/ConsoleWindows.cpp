// The console on Windows: UTF-8 output, the command line as UTF-8, and the
// standard descriptors that the C runtime gives every program.
#include "cli/Output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vemo::cli {

void ReserveStandardDescriptors() {
    // Bytes go out as they are written: no "\n" becomes "\r\n" on the way,
    // so that a JSON document or a transcript reads the same on every system.
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
}

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    // Freed on every way out.
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> owner(words, &LocalFree);
    std::vector<std::string> utf8;
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(std::wcslen(words[i]));
        std::string word;
        if (length > 0) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, words[i], length, nullptr, 0, nullptr, nullptr);
            word.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, words[i], length, word.data(), size, nullptr, nullptr);
        }
        utf8.push_back(std::move(word));
    }
    return utf8;
}

bool ConsoleTakesUtf8() {
    // The console shows what vemoctl writes as UTF-8; a redirection takes
    // the bytes as they are.
    SetConsoleOutputCP(CP_UTF8);
    return true;
}

} // namespace vemo::cli
