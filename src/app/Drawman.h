#pragma once

#include <QRgb>

#include <functional>
#include <span>
#include <vector>

class AxisCtrl;
class TImage;

// Paints the axis's table into a new picture of the image control's size and
// lets the control show it: a navy background, a red cross through the centre
// and the curve as a white polyline, output upward against input to the right.
// Every line is drawn as an aliased pen 2 pixels wide with round ends would
// draw it. At a device pixel ratio above 1 the picture has that many times
// the control's pixels each way and every width with it, so the lines stay
// sharp; at 1 x it is the control's size. Reads the table through Value only. While CurveMarkers() is set,
// the preview also marks the input positions it gives for the axis.
void DrawCurve(TImage& image, const AxisCtrl& axis);

// The colour of the live markers, one the previews use for nothing else.
inline constexpr QRgb LiveMarkerColour = 0xffffff00;
// How far a marker reaches from its point on the curve: every pixel whose
// centre lies less than this from it.
inline constexpr int LiveMarkerRadius = 3;

// DrawCurve with a marker on the curve at each of the given input positions
// (0..255): a disc of LiveMarkerColour around the curve's point there, drawn
// over the curve.
void DrawCurve(TImage& image, const AxisCtrl& axis, std::span<const int> markers);

// Where DrawCurve(image, axis) puts markers: the input positions for the axis,
// none when empty. The live view sets it while it exists, so that a curve
// redrawn for any reason keeps showing the live value.
using CurveMarkerSource = std::function<std::vector<int>(const AxisCtrl& axis)>;
CurveMarkerSource& CurveMarkers();
