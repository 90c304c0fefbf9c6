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
//
// The record is kept only where no one else can plant or change it: the
// runtime folder (a folder, not a symbolic link to one) and its vemo folder
// must belong to the running user and give no one else any access (no group
// or other permission bits). Root with another user's XDG_RUNTIME_DIR (su
// without "-") neither records nor reads there. The record itself is never
// written or read through a symbolic link.

// $XDG_RUNTIME_DIR/vemo/adapter-port; empty when XDG_RUNTIME_DIR is unset or
// not an absolute path.
std::filesystem::path ProgrammedPortFile();

// Records port ("1-2.3") as the one programmed, replacing the record
// atomically (a reader sees the old port or the new one). Makes the vemo
// folder (mode 0700) when it is missing, never the runtime folder itself.
// Never throws: a run does not fail because its port cannot be kept. False
// when nothing was recorded: no runtime folder named, not a port name, or a
// reason the user is told in warning ("not recording the programmed port:
// /run/user/1000 belongs to another user"; a folder open to other users, a
// symbolic link, a failed save); warning is left empty otherwise.
bool RecordProgrammedPort(const std::string& port, std::string* warning = nullptr) noexcept;

// The recorded port; nothing when there is no record, it cannot be read, it
// holds no port name, or it is not kept as RecordProgrammedPort keeps it (a
// folder of another user or open to others, a symbolic link, a file of
// another user).
std::optional<std::string> ProgrammedPort();

} // namespace vemo
