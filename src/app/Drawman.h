#pragma once

#include "curves/Calibration.h"

#include <QRgb>

#include <cstdint>
#include <optional>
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
// sharp; at 1 x it is the control's size. Reads the table through Value only.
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

// The same for a table of 256 entries of its own: DrawCurve(image, axis,
// markers) draws axis' table, read through Value.
void DrawCurve(TImage& image, std::span<const std::int32_t, 256> table, std::span<const int> markers);

namespace vemo {

// One axis panel's curve preview: the image control, the model whose curve it
// shows, and the axis' live value, which the preview marks where it meets the
// curve (none: no marker). The curve shown is the table the adapter gets
// (AxisCtrl::PackedTable): the curve's own for an uncalibrated axis, and read
// through the calibration for a calibrated one. The live view sets the value; every drawing, for
// whatever reason (the panel's update, a screen of another resolution, a new
// live value), marks it on the curve as it is then.
class CurvePreview {
public:
    CurvePreview(TImage& image, const AxisCtrl& axis) : Image_(image), Axis_(axis) {}

    TImage& Image() const { return Image_; }

    // Draws the curve with the markers of the live value.
    void Draw();
    // Takes the live value (0..255, none when the axis shows none) and draws
    // again when that moves the markers.
    void SetLiveValue(std::optional<int> value);

private:
    // Where the live value meets table, the one drawn.
    std::vector<int> Markers(const AxisTable& table) const;

    TImage& Image_;
    const AxisCtrl& Axis_;
    std::optional<int> Value_;
    std::vector<int> Drawn_; // the markers of the last drawing
};

} // namespace vemo
