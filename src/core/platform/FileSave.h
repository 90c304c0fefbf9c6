#pragma once

#include "platform/Exception.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The one place where the settings files meet the operating system's file
// calls (open, write, fsync, rename).

// Writes one piece of a file's text to the open file descriptor fd. Returns
// the number of bytes written (at least 1), or -1 with errno set. A shorter
// count than size is a partial write and is followed by another call for the
// rest. The default writer is the system's write().
using FileWriter = std::function<long(int fd, const char* data, std::size_t size)>;

// Creates the temporary file of a save from pattern, a path whose last six
// characters are "XXXXXX" and are replaced to make a new name, the way
// mkostemp() does; returns the open descriptor, or -1 with errno set. The
// default is mkostemp(pattern, O_CLOEXEC), which creates the file with mode
// 0600.
using TemporaryCreator = std::function<int(char* pattern)>;

// The system calls of a save that tests replace to bring about failures they
// cannot cause at will (a full disk, a quota, no free descriptor). An empty
// member means the system's own call.
struct FileCalls {
    FileCalls() = default;
    FileCalls(FileWriter write) : Write(std::move(write)) {} // a writer alone
    FileWriter Write;
    TemporaryCreator CreateTemporary;
};

// Replaces the file fileName with text so that a reader sees either the old
// file or the new one whole, never a part of the new one:
//  - the text goes to a new temporary file in the same folder, named
//    ".vemo-" and six more characters whatever fileName's length, created
//    with mode 0600. An existing file's owner and permission bits go over to
//    it before the first byte is written, so no one may read the text who
//    could not read the old file; a new file keeps mode 0600 until written
//    and then takes the mode a plain create would give it (0666 less the
//    umask). The temporary file is flushed to the disk (fsync) and renamed
//    over fileName. A symbolic link is followed and its target replaced.
//  - an existing file the user may not write is not replaced: the save fails
//    (EACCES, EROFS, ...) even where the folder would take a new file.
//  - an existing file is written in place, never replaced, when a new file
//    could not keep what the old one has: more than one hard link (the other
//    names would keep the old text), or an owner or group that the user may
//    not give a file. The same goes for a folder that refuses the temporary
//    file for lack of permission (EACCES, EPERM). In place means the text is
//    written over the old one, the file cut to the new length and flushed; a
//    failure in the middle of that can leave the file damaged, there is no
//    way around that without a second file.
//  - any other failure to create the temporary file (no space, a quota, too
//    many open files) fails the save and leaves the old file as it was.
//  - a folder of that name is not touched (EISDIR); anything else that is
//    not a regular file (a device, a pipe) is written to, never replaced; a
//    pipe without a reader fails (ENXIO) rather than waiting for one.
// On any failure the temporary file is removed and the errno of the step that
// failed is returned; 0 means success.
int FileSave(const std::string& fileName, std::string_view text, const FileCalls& calls = {});

namespace vemo {

// A save that failed; the file, if it existed, is unchanged, or damaged only
// where FileSave says so. The message is the system's reason ("Permission
// denied", "No space left on device", ...), Error its errno.
class EFileSave : public Exception {
public:
    EFileSave(std::string reason, int error);
    int Error = 0;
};

// FileSave for any text, throwing EFileSave when it fails.
void SaveFileAtomically(const std::string& path, std::string_view text);

} // namespace vemo
