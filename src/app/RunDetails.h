#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

// The detailed texts of the message boxes of a failed programming run: what
// the run looked for, so that the user can see what is missing where.
namespace vemo {

// A firmware file that was not found or could not be read: its name, and the
// folders it was looked for in, one a line, in the order they were searched.
// The first folder that holds something of that name (the one the run read,
// or failed to read) is marked. Empty folder entries, which the search passes
// over, are left out.
QString FirmwareSearchDetails(const std::string& fileName, const std::vector<std::filesystem::path>& dirs);

// No adapter present: the USB IDs (vendor:product, four lower-case hex digits
// each) that an adapter is looked for under, and where the README tells how a
// plain user gets access to it.
QString AdapterSearchDetails();

} // namespace vemo
