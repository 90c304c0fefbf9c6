#pragma once

class TForm1;
class TForm2;
class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;
class TovoHex;

// The program-wide references. Each names one object for the whole run:
// the two windows set themselves as the first act of their construction, the
// model objects are made by TForm1::FormCreate.
extern TForm1* Form1;
extern TForm2* Form2;

extern AxisCtrl* AxisX1; // axis number 1
extern AxisCtrl* AxisY1; // axis number 2
extern AxisCtrl* AxisX2; // axis number 3
extern AxisCtrl* AxisY2; // axis number 4
extern ButtonCtrl* ButtonMap;
extern TovoHex* HexBuffer;
extern CtrlCtrl* ControllerType;

namespace vemo {

// Releases the model objects made by FormCreate and clears their references.
// Nothing depends on it; it keeps exit (and each test) free of leaks.
void ReleaseModelObjects();

} // namespace vemo
