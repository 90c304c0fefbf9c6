/*
 * Works out the per-user folders from environment variables, falling back on the home directory or
 * on fixed system paths. Both public functions find the home first and hand it to SetDataDirs; the
 * fuller one also settles the configuration and runtime folders. Nothing is cached, so each call
 * reads the environment anew.
 */
#include "platform/UserDirs.h"

#include "error/Exception.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace vemo {
namespace {

// The variable's value when it is an absolute path.
std::optional<std::filesystem::path> AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path AccountHome() {
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found null when the account has no entry, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    // pw_dir points into buffer; the path returned holds its own copy.
    return found->pw_dir;
}

std::filesystem::path Home() {
    std::filesystem::path home = AbsoluteVariable("HOME").value_or(std::filesystem::path());
    // An empty or relative HOME counts as unset, and only then is the account looked up.
    return home.empty() ? AccountHome() : home;
}

// DataHome and DataDirs for home (which may be empty).
void SetDataDirs(UserDirs& dirs, const std::filesystem::path& home) {
    if (auto data = AbsoluteVariable("XDG_DATA_HOME"))
        dirs.DataHome = *data;
    else if (!home.empty())
        dirs.DataHome = home / ".local" / "share";

    if (const char* list = std::getenv("XDG_DATA_DIRS"); list != nullptr) {
        // Entries keep their order, while empty and relative ones are dropped: "/a::b:/c" gives /a
        // and /c.
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/')
                dirs.DataDirs.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // Reached too when the variable is set but names no absolute path.
    if (dirs.DataDirs.empty())
        dirs.DataDirs = {"/usr/local/share", "/usr/share"};
}

} // namespace

UserDirs UserDirsFromEnvironment() {
    const std::filesystem::path home = Home();

    UserDirs dirs;
    if (auto config = AbsoluteVariable("XDG_CONFIG_HOME"))
        dirs.ConfigHome = *config;
    else if (!home.empty())
        dirs.ConfigHome = home / ".config";
    else
        throw Exception("No home directory for the configuration folder: set HOME or XDG_CONFIG_HOME");
    SetDataDirs(dirs, home);
    dirs.RuntimeDir = AbsoluteVariable("XDG_RUNTIME_DIR").value_or(std::filesystem::path());
    return dirs;
}

UserDirs UserDataDirsFromEnvironment() {
    UserDirs dirs;
    SetDataDirs(dirs, Home());
    return dirs;
}

} // namespace vemo
