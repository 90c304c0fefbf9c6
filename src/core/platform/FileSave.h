#pragma once

#include "error/Exception.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The one place where the settings files meet the operating system's file
// calls (open, write, fsync, rename, extended attributes).

// Writes one piece of a file's text to the open file descriptor fd. Returns
// the number of bytes written (at least 1), or -1 with errno set. A shorter
// count than size is a partial write and is followed by another call for the
// rest. The default writer is the system's write().
using FileWriter = std::function<long(int fd, const char* data, std::size_t size)>;

// Creates the temporary file of a save in the open folder folder, named name,
// whose last six characters are "XXXXXX" and are replaced to make a new name,
// the way mkostemp() does; returns the open descriptor, or -1 with errno set.
// The default creates the file with mode 0600 (less the umask), never opening
// a name that exists. Only where the folder takes no unnamed file.
using TemporaryCreator = std::function<int(int folder, char* name)>;

// Creates the unnamed temporary file of a save in the open folder folder, the
// way open(folder, O_TMPFILE | O_RDWR, 0600) does; returns the open
// descriptor, or -1 with errno set. EOPNOTSUPP, EISDIR or EINVAL say that the
// file system has no unnamed files: the save then makes a named one
// (TemporaryCreator).
using UnnamedCreator = std::function<int(int folder)>;

// The system calls of a save that tests replace to bring about failures they
// cannot cause at will (a quota, no free descriptor). An empty member means
// the system's own call.
struct FileCalls {
    FileCalls() = default;
    FileCalls(FileWriter write) : Write(std::move(write)) {} // a writer alone
    FileWriter Write;
    TemporaryCreator CreateTemporary;
    UnnamedCreator CreateUnnamed;
};

namespace vemo {

// A save that failed; the file, if it existed, is unchanged, or damaged only
// where FileSave says so. The message is the text to show for the step that
// failed: the system's text for Error ("Permission denied", "No space left on
// device", ...), or a plainer one where the save itself refused. Error is the
// errno of that step; the reason is File.
class EFileSave : public Exception {
public:
    EFileSave(std::string reason, int error);
    int Error = 0;
};

} // namespace vemo

// Replaces the file fileName with text so that a reader sees either the old
// file or the new one whole, never a part of the new one:
//  - an existing fileName is opened for writing the way a plain write opens
//    it (open with O_CREAT), so the kernel's rules decide whether it may be
//    written at all: permission bits and ACL, a read-only file system, and in
//    a sticky folder the protections against links and files planted by
//    another user (fs.protected_symlinks, fs.protected_regular); what the
//    kernel refuses fails the save with the kernel's errno. A symbolic link is
//    followed only where the kernel followed it for that open, and the file it
//    leads to is replaced, never the link. A link that leads nowhere is not
//    replaced by a file: the save fails (ENOENT) and says so.
//  - the text goes to a new temporary file in the folder of the file that was
//    opened, created with mode 0600. Where the file system allows it, the file
//    is unnamed (O_TMPFILE) until it is written and flushed, so that a save
//    that is killed leaves nothing behind; it is then given a name and renamed
//    over the old one at once. Elsewhere it has a name from the start. Every
//    save removes from its folder the temporary files that killed saves of
//    the same user left there: regular files of that user, named as a
//    temporary file, whose writer is gone (no process has that ID, and no one
//    holds the lock a writer keeps on its file). The name is ".vemo-", the
//    saving process's ID, "-" and six more characters whatever fileName's
//    length and however long its path (the name is given relative to the
//    folder). An existing file's owner, permission bits, ACL and other
//    extended attributes go over to it before the first byte is written, so
//    no one may read the text who could not read the old file; a copy that
//    fails fails the save. A new file keeps mode 0600 until written and then
//    takes the mode a plain create would give it (0666 less the umask). The
//    temporary file is flushed to the disk (fsync) and renamed over the old
//    name.
//  - an existing file is written in place, never replaced, when a new file
//    could not take its place: more than one hard link (the other names would
//    keep the old text), a file mounted on its own name (a bind mount, which
//    rename refuses with EBUSY), an owner or group that the user may not give
//    a file, or a folder that refuses the temporary file for lack of
//    permission (EACCES, EPERM). Only the user's own file is written in place:
//    another user's fails the save (EPERM). In place means the new length is
//    reserved on the disk first (a full file system or a quota fails the save
//    there, the old text intact), then the text is written over the old one,
//    the file cut to the new length and flushed. A failure after the
//    reservation can still leave the file damaged; where the file system
//    cannot reserve space at all, the write goes ahead as a plain write would.
//  - any other failure to create the temporary file (no space, a quota, too
//    many open files) fails the save and leaves the old file as it was.
//  - a folder of that name is not touched (EISDIR); anything else that is
//    not a regular file (a device, a pipe) is written to, never replaced; a
//    pipe without a reader fails (ENXIO) rather than waiting for one.
// On any failure the temporary file is removed, and vemo::EFileSave is
// thrown.
void FileSave(const std::string& fileName, std::string_view text, const FileCalls& calls = {});

// Puts a new file holding text at name in the open folder folder (a
// descriptor, O_PATH will do), replacing whatever file is listed there now
// in one rename: a symbolic link or another user's file there is replaced,
// never written or followed; a folder fails the save (EISDIR). The new file
// has the mode a plain create gives it and is written, flushed and named the
// way FileSave writes its temporary file. On any failure nothing is left in
// the folder and vemo::EFileSave is thrown.
void FileReplaceAt(int folder, const std::string& name, std::string_view text, const FileCalls& calls = {});
