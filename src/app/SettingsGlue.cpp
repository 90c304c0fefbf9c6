// Where the windows meet the settings files. The settings subsystem fills in
// these three: the main window's "Save" and "Load" call the first two with the
// file the user chose, and the button-mapping window's creation ends with the
// third, which reads "default.cfg" from the working directory.
//
// Until then they do nothing, which is what the settings load does for a file
// it cannot open.
#include "app/MainForm.h"
#include "buttons/ButtonForm.h"

void TForm1::SaveSettingsFile(const std::string& /*fileName*/) {}

void TForm1::LoadSettingsFile(const std::string& /*fileName*/) {}

void TForm2::LoadStartupSettings() {}
