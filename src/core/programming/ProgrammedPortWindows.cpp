// The record of the programmed port on Windows: %LOCALAPPDATA%\vemo\adapter-port,
// in the user's own profile, which no other user may write.
#include "programming/ProgrammedPort.h"

#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "usb/UsbIo.h"

#include <cstdlib>
#include <system_error>

namespace vemo {

namespace {

// A port name is short; anything longer is no record of ours.
constexpr std::size_t MaxRecordSize = 256;

} // namespace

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
        if (warning != nullptr)
            warning->clear();
        const std::filesystem::path file = ProgrammedPortFile();
        if (file.empty() || !IsPortName(port))
            return false;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        try {
            FileSave(file.string(), port + "\n");
            return true;
        } catch (const Exception& e) {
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
    std::string text;
    try {
        text = ReadRegularFile(file, MaxRecordSize);
    } catch (const Exception& e) {
        if (e.Why() != Reason::File)
            throw;
        return std::nullopt;
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!IsPortName(text))
        return std::nullopt;
    return text;
}

} // namespace vemo
