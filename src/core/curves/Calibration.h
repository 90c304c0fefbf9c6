#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A calibration of one axis: where a worn stick or a potentiometer really
// runs, in raw positions 0..255 as the adapter reads them. Min and Max are the
// ends it reaches, Centre where it rests and DeadZone the half-width of the
// band around Centre that its jitter at rest covers.
//
// The adapter maps every raw position through its axis table, so a
// calibration is applied by reading the curve's table through it (see
// CalibratedTable): the curve then spans exactly the stick's own range, and
// the rest band gives the curve's centre.
struct AxisCalibration {
    int Min = 0;
    int Centre = 128;
    int Max = 255;
    int DeadZone = 0;
    bool operator==(const AxisCalibration&) const = default;
};

// What makes a calibration unusable, or nothing for a usable one: every figure
// within 0..255, Min below Max and Centre within Min..Max. The text names the
// figure: "Min 140 is above Centre 128", "DeadZone 300 is outside 0..255".
std::optional<std::string> CalibrationProblem(const AxisCalibration& calibration);

// The table the adapter gets for curve read through calibration, which must
// be usable. For raw position i:
//  - i at or below Min gives the curve's entry 0, at or above Max its entry 255;
//  - within Centre - DeadZone .. Centre + DeadZone its entry 128;
//  - between Min and the dead band, the curve's entries 0..128 spread evenly
//    over that stretch, and between the dead band and Max its entries
//    128..255 (the nearest entry, halves up).
// The calibration 0, 128, 255, 0 gives the curve's table unchanged.
using AxisTable = std::array<std::int32_t, 256>;
AxisTable CalibratedTable(const AxisTable& curve, const AxisCalibration& calibration);

// Measures an axis for a calibration from raw positions: first the stick at
// rest, then swept to its ends several times.
class AxisMeasurement {
public:
    // A raw position with the stick left at rest; values outside 0..255 are
    // limited to it.
    void AddRest(int raw);
    // A raw position while the stick is moved to its ends.
    void AddSweep(int raw);

    // The positions taken, both steps.
    std::size_t Samples() const { return RestSamples_ + SweepSamples_; }
    std::size_t RestSamples() const { return RestSamples_; }
    // The extremes seen in both steps, once a position was taken.
    std::optional<int> Lowest() const;
    std::optional<int> Highest() const;
    // The median of the rest positions (the lower middle one of an even
    // count), once one was taken.
    std::optional<int> RestCentre() const;

    // The calibration measured: Centre the median at rest, DeadZone the
    // largest distance from it at rest plus one step, Min and Max the
    // extremes seen. Nothing while no rest position was taken, or when the
    // sweep did not leave the dead band on both sides (the axis did not
    // move, or not both ways).
    std::optional<AxisCalibration> Result() const;

private:
    std::array<std::uint32_t, 256> Rest_{};
    std::size_t RestSamples_ = 0;
    std::size_t SweepSamples_ = 0;
    int Lowest_ = 255;
    int Highest_ = 0;
    void See(int raw);
};
