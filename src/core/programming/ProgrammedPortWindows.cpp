// The record of the programmed port on Windows: %LOCALAPPDATA%\vemo\adapter-port,
// in the user's own profile, which no other user may write.
#include "programming/ProgrammedPort.h"

#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "programming/PortRecord.h"
#include "usb/UsbIo.h"

#include <cstdlib>
#include <system_error>

namespace vemo {

// The folder must be absolute: a relative value would place the record below whatever folder the
// process happens to run in. The empty path returned otherwise is what the two functions below
// test for.
std::filesystem::path ProgrammedPortFile() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr)
        return {};
    const std::filesystem::path folder(local);
    if (!folder.is_absolute())
        return {};
    return folder / "vemo" / "adapter-port";
}

bool RecordProgrammedPort(const std::string& port, std::string* warning) noexcept {
    try {
        // Cleared before the early returns, so a caller's old text never passes for a warning of
        // this call.
        if (warning != nullptr)
            warning->clear();
        const std::filesystem::path file = ProgrammedPortFile();
        if (file.empty() || !IsPortName(port))
            return false;
        std::error_code error;
        // The error code only keeps this call from throwing: a folder that could not be made shows
        // as a failed save below.
        std::filesystem::create_directories(file.parent_path(), error);
        try {
            FileSave(file.string(), port + "\n");
            return true;
        } catch (const Exception& e) {
            // Other reasons go to the outer catch: false, with no warning.
            if (e.Why() != Reason::File)
                throw;
            if (warning != nullptr)
                *warning = "not recording the programmed port: " + file.string() + ": " + e.Message();
            return false;
        }
    } catch (...) {
        return false;
    }
}

std::optional<std::string> ProgrammedPort() {
    const std::filesystem::path file = ProgrammedPortFile();
    if (file.empty())
        return std::nullopt;
    return ReadPortRecord([&] { return ReadRegularFile(file, MaxPortRecordSize); });
}

} // namespace vemo
