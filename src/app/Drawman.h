#pragma once

class AxisCtrl;
class TImage;

// Paints the axis's table into a new picture of the image control's size and
// lets the control show it: a navy background, a red cross through the centre
// and the curve as a white polyline, output upward against input to the right.
// Every line is drawn as an aliased pen 2 pixels wide with round ends would
// draw it. Reads the table through Value only.
void DrawCurve(TImage& image, const AxisCtrl& axis);
