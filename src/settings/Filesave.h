#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The one place where the settings files meet the operating system's file
// calls (open, write, fsync, rename).

// Writes one piece of a file's text to the open file descriptor fd. Returns
// the number of bytes written (at least 1), or -1 with errno set. A shorter
// count than size is a partial write and is followed by another call for the
// rest. The default writer is the system's write().
using FileWriter = std::function<long(int fd, const char* data, std::size_t size)>;

// Replaces the file fileName with text so that a reader sees either the old
// file or the new one whole, never a part of the new one:
//  - the text goes to a new temporary file in the same folder, which is
//    flushed to the disk (fsync) and then renamed over fileName. An existing
//    file's owner and permission bits are carried over where allowed; a
//    symbolic link is followed and its target replaced.
//  - when the folder takes no new file (no write permission) but fileName
//    exists and can be opened for writing, the text is written into it in
//    place, the file cut to the new length and flushed. A failure in the
//    middle of such a write can leave the file damaged; there is no way
//    around that without a second file.
//  - a folder of that name is not touched (EISDIR); anything else that is
//    not a regular file (a device, a pipe) is written to, never replaced.
// On any failure the temporary file is removed and the errno of the step that
// failed is returned; 0 means success. An empty writer means write().
int FileSave(const std::string& fileName, std::string_view text, const FileWriter& writer = {});
