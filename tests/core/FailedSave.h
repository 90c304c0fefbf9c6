#pragma once

// The errno of a save for the tests that look at how exactly it failed.

#include "platform/FileSave.h"

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace testutil {

// How a save makes its temporary file: unnamed, where the folder's file
// system has such files, or named from the start, as where it has none.
enum class Temporary { Unnamed, Named };

inline const char* NameOf(Temporary kind) {
    return kind == Temporary::Unnamed ? "unnamed" : "named";
}

inline void PrintTo(Temporary kind, std::ostream* os) {
    *os << NameOf(kind);
}

// calls with the temporary file made as kind says: Named refuses the unnamed
// file the way a file system without them does.
inline FileCalls MadeAs(Temporary kind, FileCalls calls = {}) {
    if (kind == Temporary::Named)
        calls.CreateUnnamed = [](int) {
            errno = EOPNOTSUPP;
            return -1;
        };
    return calls;
}

// Whether the file system of folder has unnamed files (O_TMPFILE).
inline bool HasUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Saves text as FileSave does: 0 when the file was saved, otherwise the errno
// that the save's EFileSave carries.
inline int SaveError(const std::string& fileName, std::string_view text, const FileCalls& calls = {}) {
    try {
        FileSave(fileName, text, calls);
    } catch (const vemo::EFileSave& e) {
        return e.Error;
    }
    return 0;
}

} // namespace testutil
