#pragma once

namespace vemo {

// Start-up: the main window Form1 (its creation makes the model objects and
// draws the curves), then the button-mapping window Form2, hidden, whose
// creation ends with the start-up load; then the main window follows the
// adapter's game controller. Neither window is shown.
void CreateForms();

// Destroys both windows, Form2 too if it is open, and releases the model
// objects.
void DestroyForms();

} // namespace vemo
