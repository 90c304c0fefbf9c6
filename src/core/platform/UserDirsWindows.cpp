// The per-user folders on Windows: the configuration in the roaming
// application data (%APPDATA%), the user's own data (the firmware folder) and
// the runtime records in the local one (%LOCALAPPDATA%), the data for every
// user in %ProgramData%.
#include "platform/UserDirs.h"

#include "error/Exception.h"

#include <cstdlib>
#include <optional>

namespace vemo {
namespace {

// The variable's value when it is an absolute path.
std::optional<std::filesystem::path> AbsoluteVariable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (value == nullptr)
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

void SetDataDirs(UserDirs& dirs) {
    dirs.DataHome = AbsoluteVariable(L"LOCALAPPDATA").value_or(std::filesystem::path());
    if (auto common = AbsoluteVariable(L"ProgramData"))
        dirs.DataDirs.push_back(*common);
}

} // namespace

UserDirs UserDirsFromEnvironment() {
    UserDirs dirs;
    if (auto config = AbsoluteVariable(L"APPDATA"))
        dirs.ConfigHome = *config;
    else
        throw Exception("No folder for the configuration: APPDATA is not set");
    SetDataDirs(dirs);
    dirs.RuntimeDir = dirs.DataHome;
    return dirs;
}

UserDirs UserDataDirsFromEnvironment() {
    UserDirs dirs;
    SetDataDirs(dirs);
    return dirs;
}

} // namespace vemo
