// The console on Windows: UTF-8 output, and the standard descriptors that
// the C runtime gives every program.
#include "cli/Output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace vemo::cli {

void ReserveStandardDescriptors() {
    // Bytes go out as they are written: no "\n" becomes "\r\n" on the way,
    // so that a JSON document or a transcript reads the same on every system.
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
}

bool ConsoleTakesUtf8() {
    // The console shows what vemoctl writes as UTF-8; a redirection takes
    // the bytes as they are.
    SetConsoleOutputCP(CP_UTF8);
    return true;
}

} // namespace vemo::cli
