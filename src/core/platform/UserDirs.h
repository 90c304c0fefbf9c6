#pragma once

#include <filesystem>
#include <vector>

namespace vemo {

// The per-user folders of the XDG base directory rules, as the user's systemd
// service manager sees them: a variable counts only when it holds an
// absolute path.
struct UserDirs {
    std::filesystem::path ConfigHome;            // $XDG_CONFIG_HOME, else <home>/.config
    std::filesystem::path DataHome;              // $XDG_DATA_HOME, else <home>/.local/share, or empty
    std::vector<std::filesystem::path> DataDirs; // $XDG_DATA_DIRS, else /usr/local/share, /usr/share
    std::filesystem::path RuntimeDir;            // $XDG_RUNTIME_DIR; empty when unset
};

// The folders from the process environment. <home> is $HOME, else the home
// directory of the user account. Without a home directory DataHome stays
// empty, and unless XDG_CONFIG_HOME is set this throws Exception.
UserDirs UserDirsFromEnvironment();

// The data folders alone (DataHome, DataDirs) from the process environment,
// by the same rules; never throws: without a home directory and without
// XDG_DATA_HOME, DataHome stays empty. The other members stay empty.
UserDirs UserDataDirsFromEnvironment();

} // namespace vemo
