#pragma once

#include "cli/ExitCodes.h"

#include <iosfwd>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

struct Environment;

// Standard output as vemoctl writes it: straight to the file descriptor,
// without a buffer of its own (every verb writes its whole output at once),
// every write checked. A write that fails, also after part of the text went
// out, sets the stream's badbit and keeps the system's error.
class FdOutput : public std::streambuf {
public:
    explicit FdOutput(int fd) : Fd(fd) {}

    // The error of the first write that failed; 0 while none has.
    int Error() const { return Error_; }
    // Whether anything was written, or tried.
    bool Used() const { return Used_; }
    // Closes the descriptor; false, with Error() set, when that fails.
    bool Close();

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int_type overflow(int_type c) override;

private:
    int Fd;
    int Error_ = 0;
    bool Used_ = false;
};

// The system's text for an error of FdOutput.
std::string OutputErrorText(int error);

// Writes text to standard output as it is. Throws a Failure of exit code 1
// (reason Usage) when the write fails: the run ends there.
void PrintRaw(Environment& environment, std::string_view text);
// Text with control characters escaped, line ends kept; throws as PrintRaw.
void PrintText(Environment& environment, std::string_view text);
// "vemoctl: <message>" on standard error, in one write, control characters
// (line ends too) escaped: a message is one line whatever names it holds.
void PrintMessage(Environment& environment, std::string_view message);
// {"ok":false,"exitCode":N,"error":"<message>"} and a line end on out.
void PrintJsonFailure(std::ostream& out, ExitCode code, const std::string& message);

// Writes text to out without throwing; a failure shows in the stream's state.
void Write(std::ostream& out, std::string_view text);
// "Cannot write to standard output", with the system's error when out writes
// through an FdOutput that has one.
std::string OutputFailureMessage(const std::ostream& out);

// Makes sure descriptors 0, 1 and 2 are open before anything else is: one
// that is closed gets /dev/null, for standard output opened read-only so
// that a write to it fails (EBADF) as it would on the closed descriptor.
// Else the next file or device opened would take the number, and the
// output would go into it.
void ReserveStandardDescriptors();

// Whether the console takes UTF-8 (Environment::FindUnicode): on Linux what
// the locale's codeset says; on Windows the console is switched to UTF-8.
bool ConsoleTakesUtf8();

// The words of the command line (the program's name first), as UTF-8 on
// Windows: there the C runtime's argv holds the words in the ANSI code page,
// which loses every character it has none for, so they are taken from the
// wide command line. On Linux argv's bytes as they are.
std::vector<std::string> CommandLineWords(int argc, char** argv);

// Whether descriptor fd (0, 1 or 2) is a terminal or console.
bool IsTerminal(int fd);

// One line of standard input without its line end (Environment::ReadLine),
// read a byte at a time so that nothing after it is taken from the input;
// none at the input's end before any byte of a line.
std::optional<std::string> ReadInputLine();

} // namespace vemo::cli
