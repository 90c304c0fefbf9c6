#include "platform/ExePath.h"

#include <string>
#include <windows.h>

namespace vemo {

std::filesystem::path ExecutableDirectory() {
    // The module file name of the program itself; a longer buffer until it
    // fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

} // namespace vemo
