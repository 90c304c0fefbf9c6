#pragma once

// Runs vemoctl in-process: the command line, captured standard output and
// error, the exit code. The USB link is whatever the test gives.

#include "cli/Command.h"
#include "cli/Dispatch.h"
#include "cli/Transcript.h"
#include "usb/UsbIo.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::test {

struct CliResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

// A link that passes everything to a UsbIo the test owns.
inline std::function<std::unique_ptr<UsbIo>()> Borrow(UsbIo& io) {
    return [&io] { return std::make_unique<cli::RecordingUsbIo>(io); };
}

struct Cli {
    cli::Environment Environment;
    // Every pause a real run makes, in milliseconds.
    std::vector<int> Slept;

    Cli() {
        Environment.Sleep = [this](int ms) { Slept.push_back(ms); };
        Environment.Unicode = false;
        // The machine's own game controllers are none of a test's business:
        // none appears (tests on emulated input devices put the real look back).
        Environment.LookForController = [](const std::string& port, std::chrono::milliseconds wait,
                                           const PollFunction&) {
            cli::ControllerReport report;
            report.Port = port;
            report.Waited = wait;
            return report;
        };
    }

    CliResult Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"vemoctl"};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        std::ostringstream out, err;
        Environment.Out = &out;
        Environment.Err = &err;
        CliResult result;
        result.Code = cli::Run(static_cast<int>(argv.size()), argv.data(), Environment);
        result.Out = out.str();
        result.Err = err.str();
        return result;
    }
};

} // namespace vemo::test
