// The console on Linux: the standard descriptors, the command line and the
// terminal's codeset.
#include "cli/Output.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

namespace vemo::cli {

void ReserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open takes the lowest free number: fd itself, the lower ones being open.
        const int opened = ::open("/dev/null", (fd == 2 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd && opened >= 0)
            ::close(opened);
    }
}

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool ConsoleTakesUtf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

} // namespace vemo::cli
