#pragma once

#include "parameters/ParameterSet.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vemo::cli {

struct Environment;

// What one programming run of vemoctl is asked for: the options of
// `vemoctl program`, and what `autoload enable --now` asks for each adapter
// present.
struct ProgramRequest {
    std::string SettingsFile;                // empty: the start state
    std::optional<std::string> FirmwareText; // the firmware combo's text; none: the file's FW= line
    std::string FirmwareFile;                // when not empty, this firmware file, as given
    // --device as given: a port, its sysfs path or its usbfs node; empty: the
    // first adapter, or the port the file is limited to.
    std::string Device;
    bool DryRun = false; // on the simulated adapter, with a transcript
    bool Verify = false;
    std::optional<std::chrono::milliseconds> WaitForFirmware;
    bool Quiet = false;
    bool Verbose = false;
    bool Strict = false; // a line the load skips or changes is a failure
    // Whether the load's notes are printed; not when they were told already
    // of the file they came from (autoload enable --now).
    bool Notes = true;
    bool Json = false; // one JSON document on standard output
    // When set, the parameter set programmed instead of the one the settings
    // file gives; the file still chooses the firmware and the port.
    std::optional<ParameterSet> Parameters;
};

// How long --wait without SECONDS waits for the firmware's device, in seconds.
inline constexpr int DefaultWaitSeconds = 5;

// One run, as `vemoctl program` makes it: reads the settings file (once),
// parses the device name (once: the run is handed the parsed name), checks
// the firmware, programs the adapter and prints what it did. Throws Failure,
// and what the core throws, the way a verb's Execute does; returns the exit
// code.
int ProgramOnce(Environment& environment, const ProgramRequest& request);

} // namespace vemo::cli
