/*
 * Defines the program-wide pointers, null until set, and frees the model objects behind them.
 */
#include "app/Globals.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;

AxisCtrl* AxisX1 = nullptr;
AxisCtrl* AxisY1 = nullptr;
AxisCtrl* AxisX2 = nullptr;
AxisCtrl* AxisY2 = nullptr;
ButtonCtrl* ButtonMap = nullptr;
TovoHex* HexBuffer = nullptr;
CtrlCtrl* ControllerType = nullptr;

namespace vemo {

namespace {

// Takes the pointer by reference to null the global itself; releasing twice is then harmless, as
// deleting null does nothing.
template <class T> void Release(T*& object) {
    delete object;
    object = nullptr;
}

} // namespace

void ReleaseModelObjects() {
    Release(AxisX1);
    Release(AxisY1);
    Release(AxisX2);
    Release(AxisY2);
    Release(ButtonMap);
    Release(HexBuffer);
    Release(ControllerType);
}

} // namespace vemo
