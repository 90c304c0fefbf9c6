/*
 * Keeps one port name in a small file below the user's runtime folder. Writer and reader take the
 * path from the same function, stop when it is empty, and both apply IsPortName, so a damaged
 * record reads as no record.
 */
#include "usb/ProgrammedPort.h"

#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "usb/UsbIo.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace vemo {

namespace {

// A port name is short; anything longer is no record of ours.
constexpr std::size_t MaxRecordSize = 256;

} // namespace

std::filesystem::path ProgrammedPortFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return std::filesystem::path(runtime) / "vemo" / "adapter-port";
}

bool RecordProgrammedPort(const std::string& port) noexcept {
    try {
        const std::filesystem::path file = ProgrammedPortFile();
        if (file.empty() || !IsPortName(port))
            return false;
        // Makes one level only, so a missing runtime folder ends here with false. EEXIST is the
        // normal case once a port has been recorded.
        if (::mkdir(file.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        FileSave(file.string(), port + "\n");
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> ProgrammedPort() {
    const std::filesystem::path file = ProgrammedPortFile();
    if (file.empty())
        return std::nullopt;
    std::string text;
    try {
        text = ReadRegularFile(file, MaxRecordSize);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Drops the one newline the writer added: "1-2.3\n" becomes "1-2.3".
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!IsPortName(text))
        return std::nullopt;
    return text;
}

} // namespace vemo
