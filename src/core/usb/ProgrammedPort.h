#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vemo {

// The port of the adapter the last successful run programmed, kept in the
// user's runtime folder: every run (the window's, vemoctl's, the autoload
// unit's) goes through ProgramAdapter, which records it, and whatever looks
// for "the adapter" later (the window's live view, vemoctl monitor) reads it
// back. The folder is $XDG_RUNTIME_DIR/vemo, the one the sandboxed autoload
// unit may write. Without an absolute XDG_RUNTIME_DIR nothing is recorded:
// a shared folder such as /tmp is no place for it.

// $XDG_RUNTIME_DIR/vemo/adapter-port; empty when XDG_RUNTIME_DIR is unset or
// not an absolute path.
std::filesystem::path ProgrammedPortFile();

// Records port ("1-2.3") as the one programmed, replacing the record
// atomically (a reader sees the old port or the new one). Makes the vemo
// folder (mode 0700) when it is missing, never the runtime folder itself.
// Never throws: a run does not fail because its port cannot be kept. False
// when nothing was recorded (no runtime folder, not a port name, a failed
// save).
bool RecordProgrammedPort(const std::string& port) noexcept;

// The recorded port; nothing when there is no record, it cannot be read or
// it holds no port name.
std::optional<std::string> ProgrammedPort();

} // namespace vemo
