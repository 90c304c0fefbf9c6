#pragma once

#include <exception>
#include <string>

// Why a failure happened, beside the message that tells the user. Whoever
// decides on a failure (an exit code, the details of a message box, a hint
// to add) decides by this, never by the message text.
enum class Reason {
    None,             // no reason of its own (a plain Exception)
    Usage,            // a request that cannot be done as asked
    NoAdapter,        // no adapter there (at that index, port or node)
    AccessDenied,     // an adapter is there, but the system refuses it to us
    Busy,             // another run holds the adapter
    CannotOpen,       // the adapter is there but could not be opened
    Lock,             // the adapter was opened but could not be locked for the run
    Transfer,         // a write to the adapter, or a read back, failed
    Verify,           // the adapter's memory did not read back what was written
    NotSeen,          // the firmware's device did not show up after the start
    Settings,         // a settings file could not be read, saved or used
    Firmware,         // a firmware file could not be read, is broken, or is refused
    FirmwareNotFound, // the firmware file to load is in none of its folders (or not at its path)
    File,             // another file could not be read or saved
    Interrupted,      // a run stopped early when asked to (a signal): the exception says how far it got
    Output,           // the program's own output (standard output) could not be written
    Input,            // a game controller could not be found, followed or read
};

// Firmware and FirmwareNotFound: whatever maps a firmware file's failure
// (an exit code, a problem to list) takes both alike.
constexpr bool IsFirmwareFailure(Reason reason) noexcept {
    return reason == Reason::Firmware || reason == Reason::FirmwareNotFound;
}

// The one message-carrying exception root of the program. Every failure that
// reaches the user is an Exception (or derived from it) whose message is shown
// as it stands, and whose reason says what kind of failure it is.
class Exception : public std::exception {
public:
    explicit Exception(std::string message, Reason reason = Reason::None);
    ~Exception() override;

    const char* what() const noexcept override;
    const std::string& Message() const noexcept { return message_; }
    Reason Why() const noexcept { return reason_; }

private:
    std::string message_;
    Reason reason_;
};
