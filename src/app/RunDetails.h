#pragma once

#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "usb/USB.h"

#include <QString>

#include <string>

// The detailed texts of the message boxes of a failed programming run: what
// the run looked for, so that the user can see what is missing where.
namespace vemo {

// A firmware file that was not found or could not be read: its name, and the
// folders of its search, one a line, in search order. The folder the search
// found it in (the one the run read, or failed to read) is marked.
QString FirmwareSearchDetails(const FirmwareLookup& lookup);

// The same, after a first line that says why the file failed where the reader
// knows it ("Why: line 12: checksum 0x3C, expected 0x3D").
QString FirmwareFailureDetails(const EIntelHex& error, const FirmwareLookup& lookup);

// The line of the not-found box that names the file and the choice, and the
// folders searched in order:
//   vemo2_1.hex, for "Sliders", is in none of: /a, /b
// (the default firmware's file: "for the default firmware").
QString FirmwareNotFoundLine(const std::string& choice, const FirmwareLookup& lookup);

// The message list's line when an added file's own name is that of another
// choice than the one it is added for:
//   vemo2_2.hex is the file of "2nd Joystick": added for "Sliders", the run's choice
QString OtherChoiceNote(const std::string& fileName, const std::string& named, const std::string& choice);

// No adapter present: the USB IDs (vendor:product, four lower-case hex digits
// each) that an adapter is looked for under, and where the README tells how a
// plain user gets access to it.
QString AdapterSearchDetails();

// A failed open or transfer: what to do, in words (for access denied the
// udev rule file of this install and whether it is installed), and libusb's
// name and description of the status. Empty when the failure has no status.
QString UsbFailureDetails(const EUsb& error);

} // namespace vemo
