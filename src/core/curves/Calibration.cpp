/*
 * Checks axis calibrations, reads a curve's table through one, and derives one from raw positions.
 * Rest and sweep positions both widen the shared extremes through See, but only rest positions
 * enter the histogram Rest_, which gives the centre and the jitter. What Result returns also
 * passes CalibrationProblem, because its own end checks are stricter.
 */
#include "curves/Calibration.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int Last = 255;

bool InRange(int v) {
    return v >= 0 && v <= Last;
}

// The entry of the curve that raw position i reads, for a stretch of raw
// positions from..to that spreads the curve's entries first..last evenly;
// from < i < to. Rounds to the nearest, halves up.
int Spread(int i, int from, int to, int first, int last) {
    const int span = to - from;
    // Adding span before dividing by 2 * span rounds in integers; this relies on no term being
    // negative. From 10 to 110 with entries 0..128, position 60 gives (12800 + 100) / 200 = 64.
    return first + (2 * (last - first) * (i - from) + span) / (2 * span);
}

int Limited(int raw) {
    return std::clamp(raw, 0, Last);
}

} // namespace

std::optional<std::string> CalibrationProblem(const AxisCalibration& c) {
    const std::pair<const char*, int> figures[] = {
        {"Min", c.Min}, {"Centre", c.Centre}, {"Max", c.Max}, {"DeadZone", c.DeadZone}};
    for (const auto& [name, value] : figures)
        if (!InRange(value))
            return std::string(name) + " " + std::to_string(value) + " is outside 0..255";
    // Equal ends are refused, while Centre may lie on either end: 0, 0, 255 is usable.
    if (c.Min >= c.Max)
        return "Min " + std::to_string(c.Min) + " is not below Max " + std::to_string(c.Max);
    if (c.Min > c.Centre)
        return "Min " + std::to_string(c.Min) + " is above Centre " + std::to_string(c.Centre);
    if (c.Centre > c.Max)
        return "Centre " + std::to_string(c.Centre) + " is above Max " + std::to_string(c.Max);
    return std::nullopt;
}

AxisTable CalibratedTable(const AxisTable& curve, const AxisCalibration& c) {
    const int low = c.Centre - c.DeadZone;  // the dead band's lower end
    const int high = c.Centre + c.DeadZone; // and its upper end
    AxisTable table{};
    for (int i = 0; i <= Last; ++i) {
        int entry = 128;
        // The ends are tested before the dead band, so they keep entries 0 and 255 even when a
        // wide DeadZone covers them. A stretch is spread only if i lies strictly inside it, so
        // Spread never divides by zero.
        if (i <= c.Min)
            entry = 0;
        else if (i >= c.Max)
            entry = Last;
        else if (i < low)
            entry = Spread(i, c.Min, low, 0, 128);
        else if (i > high)
            entry = Spread(i, high, c.Max, 128, Last);
        table[static_cast<std::size_t>(i)] = curve[static_cast<std::size_t>(entry)];
    }
    return table;
}

void AxisMeasurement::See(int raw) {
    Lowest_ = std::min(Lowest_, raw);
    Highest_ = std::max(Highest_, raw);
}

void AxisMeasurement::AddRest(int raw) {
    // Limited first, because raw then indexes Rest_.
    raw = Limited(raw);
    ++Rest_[static_cast<std::size_t>(raw)];
    ++RestSamples_;
    See(raw);
}

void AxisMeasurement::AddSweep(int raw) {
    ++SweepSamples_;
    See(Limited(raw));
}

std::optional<int> AxisMeasurement::Lowest() const {
    return Samples() == 0 ? std::nullopt : std::optional<int>(Lowest_);
}

std::optional<int> AxisMeasurement::Highest() const {
    return Samples() == 0 ? std::nullopt : std::optional<int>(Highest_);
}

std::optional<int> AxisMeasurement::RestCentre() const {
    if (RestSamples_ == 0)
        return std::nullopt;
    // The lower middle position: the ((n + 1) / 2)th in order.
    const std::size_t wanted = (RestSamples_ + 1) / 2;
    // Walks the histogram until the running count reaches the wanted place. For 126, 127, 127, 130
    // the second is wanted: the count is 1 at 126 and 3 at 127, so 127 is returned.
    std::size_t seen = 0;
    for (int v = 0; v <= Last; ++v) {
        seen += Rest_[static_cast<std::size_t>(v)];
        if (seen >= wanted)
            return v;
    }
    return Last;
}

std::optional<AxisCalibration> AxisMeasurement::Result() const {
    const std::optional<int> centre = RestCentre();
    if (!centre)
        return std::nullopt;
    int spread = 0;
    for (int v = 0; v <= Last; ++v)
        if (Rest_[static_cast<std::size_t>(v)] != 0)
            spread = std::max(spread, std::abs(v - *centre));
    // Rest positions 126..130 with centre 127 give spread 3 and DeadZone 4, a band of 123..131.
    // The extra step keeps rest positions strictly inside the band, so they alone can't pass the
    // next check.
    AxisCalibration c{Lowest_, *centre, Highest_, spread + 1};
    if (c.Min >= c.Centre - c.DeadZone || c.Max <= c.Centre + c.DeadZone)
        return std::nullopt;
    return c;
}
