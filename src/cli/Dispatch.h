#pragma once

#include <functional>
#include <string>

namespace vemo::cli {

struct Environment;

// Whether the command line holds --json before any "--": a usage failure
// found before or in the parse is reported as JSON then too.
bool AsksForJson(int argc, const char* const* argv);

// What --version prints: "vemoctl <version> (libusb <version>)".
std::string VersionText();

// The whole program: parses the arguments, runs the verb, prints failures.
// Returns the exit code.
int Run(int argc, const char* const* argv, Environment& environment);

// Runs body as Run runs a verb's Execute: a failure that leaves it is printed
// on standard error (and with json as the JSON failure document on standard
// output) and its exit code returned. This is where every failure of a verb
// is decided: the core's and the verbs' exceptions by their reason (a run a
// signal stopped by its signal), a std::filesystem::filesystem_error as a
// file's (the files the tool reads and writes besides the firmware are
// settings files: the one named, the autoload file), any other exception as
// one without a reason of its own.
int RunReported(Environment& environment, bool json, const std::function<int()>& body);

// What Run answers after a verb gave code: code, unless standard output has
// failed; such a failure is reported on standard error once.
int CheckedOutput(Environment& environment, int code);

} // namespace vemo::cli
