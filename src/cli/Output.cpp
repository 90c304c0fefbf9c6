/*
 * Carries text to standard output and standard error and turns failed writes into errors the
 * program can report. FdOutput sends bytes straight to a descriptor and remembers the first error;
 * Write leaves a failure in the stream's state, where PrintRaw finds it and throws with the text
 * from OutputFailureMessage. PrintText goes through PrintRaw, while PrintMessage and
 * PrintJsonFailure only call Write and so do not throw for a failed write.
 */
#include "cli/Output.h"

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Text.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <unistd.h>

namespace vemo::cli {

// Loops because write may take only part of the data. Once an error is kept, later calls return 0
// without trying, so the first error stays; a count below size is what makes the stream set
// badbit.
std::streamsize FdOutput::xsputn(const char* data, std::streamsize size) {
    Used_ = true;
    std::streamsize written = 0;
    if (Error_ != 0)
        return 0;
    while (written < size) {
        const ssize_t n = ::write(Fd, data + written, static_cast<std::size_t>(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing and reports no error would take
            // nothing the next time either.
            Error_ = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    return written;
}

// With no buffer set up, single characters arrive here. An eof argument carries no byte to write,
// and not_eof reports success for it.
FdOutput::int_type FdOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

bool FdOutput::Close() {
    if (::close(Fd) == 0 || errno == EINTR) // after EINTR the descriptor is closed all the same
        return true;
    // A descriptor that was never open only matters when something was written.
    if (errno == EBADF && !Used_)
        return true;
    // An earlier write error is kept, since it tells more about the lost output than the close
    // does.
    if (Error_ == 0)
        Error_ = errno;
    return false;
}

std::string OutputErrorText(int error) {
    return std::strerror(error);
}

void Write(std::ostream& out, std::string_view text) {
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
    }
}

std::string OutputFailureMessage(const std::ostream& out) {
    int error = 0;
    if (const auto* fd = dynamic_cast<const FdOutput*>(out.rdbuf()))
        error = fd->Error();
    return "Cannot write to standard output" + (error != 0 ? ": " + OutputErrorText(error) : std::string());
}

void PrintRaw(Environment& environment, std::string_view text) {
    Write(*environment.Out, text);
    if (!*environment.Out)
        throw Failure(Reason::Output, OutputFailureMessage(*environment.Out));
}

void PrintText(Environment& environment, std::string_view text) {
    std::string storage;
    PrintRaw(environment, EscapeControls(text, environment.Unicode, true, storage));
}

void PrintMessage(Environment& environment, std::string_view message) {
    std::string line = "vemoctl: ";
    line += EscapeControls(message, environment.Unicode, false);
    line += '\n';
    Write(*environment.Err, line);
}

void PrintJsonFailure(std::ostream& out, ExitCode code, const std::string& message) {
    std::string document;
    JsonWriter json(document);
    json.BeginObject().Field("ok", false).Field("exitCode", static_cast<int>(code)).Field("error", message);
    json.EndObject();
    document += '\n';
    Write(out, document);
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

std::optional<std::string> ReadInputLine() {
    std::optional<std::string> line;
    char c = 0;
    for (;;) {
        const auto got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        if (!line)
            line.emplace();
        line->push_back(c);
    }
    // A bare line end gives an empty string, while the end of input leaves c at 0 and gives none.
    // Input that ends after "ab" without a line end still gives "ab".
    if (!line && c == '\n')
        line.emplace();
    return line;
}

} // namespace vemo::cli
