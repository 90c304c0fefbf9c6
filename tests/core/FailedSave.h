#pragma once

// The errno of a save for the tests that look at how exactly it failed.

#include "platform/FileSave.h"

#include <string>
#include <string_view>

namespace testutil {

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
