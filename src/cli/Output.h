#pragma once

#include <streambuf>
#include <string>

namespace vemo::cli {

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

// Makes sure descriptors 0, 1 and 2 are open before anything else is: one
// that is closed gets /dev/null, for standard output opened read-only so
// that a write to it fails (EBADF) as it would on the closed descriptor.
// Else the next file or device opened would take the number, and the
// output would go into it.
void ReserveStandardDescriptors();

} // namespace vemo::cli
