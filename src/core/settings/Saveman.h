#pragma once

#include "error/Exception.h"
#include "platform/FileSave.h"

#include <string>
#include <utility>

class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;

namespace vemo {
struct ParameterSet;
}

// Settings files on disk: the save of a parameter set and the read of a
// file's text. The format is settings/SettingsFormat.h, the load of a text
// into a parameter set settings/SettingsLoad.h.

// Failures of the settings files are Exceptions of Reason::Settings; each
// message names the file.

// ---- Save -------------------------------------------------------------------

// Writes the file fileName with FormatSettings' text of the parameter set,
// replacing an existing file whole. A save that fails leaves the old file as
// it was (see FileSave) and throws, naming the file and the
// system's reason. writer is the test seam of FileSave; callers leave it out.
void SaveSettings(const std::string& fileName, const vemo::ParameterSet& parameters,
                  const FileWriter& writer = {});

// The same, of the window's models one by one. Note the order of the axes
// here, X1, X2, Y1, Y2, which is not ParameterSet's; the file's lines come
// X1, Y1, X2, Y2 all the same. firmwareIndex is the selected entry of the
// firmware list, -1 when none is selected.
void SaveSettings(const std::string& fileName, const AxisCtrl& axisX1, const AxisCtrl& axisX2,
                  const AxisCtrl& axisY1, const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                  const CtrlCtrl& controllerType, int firmwareIndex, const FileWriter& writer = {});

// ---- Read -------------------------------------------------------------------

// The whole text of the settings file fileName. Throws (Reason::Settings)
// naming the file and the reason when it cannot be opened or read, and when it is no
// regular file of at most 16 MiB (vemo::ReadRegularFile): a pipe or a device
// is turned away, not waited on.
std::string ReadSettingsFile(const std::string& fileName);
