#pragma once

#include "curves/Calibration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TovoHex;

// One analog axis's response curve: a mode name, two integer parameters and
// a 256-entry table mapping each input position to an output value 0..255.
// The table is point-symmetric about the centre: entries 128..255 carry the
// curve, entries 0..127 are their mirror (255 minus entry 255 - i).
//
// The curve operations are meant for Par1 in 0..100 and Par2 in 0..30 (the
// ranges of the axis panels' scroll bars). Outside that domain they still give
// a table within 0..255: a value far outside the table's range saturates
// before the mirror step and the clamp, and a value that is not a number (a
// logarithm of a non-positive number, 0/0) reads as the centre, 128.
class AxisCtrl {
public:
    static constexpr int TableSize = 256;
    // The ranges of the axis panels' two parameter bars, 0..Par1Max and
    // 0..Par2Max.
    static constexpr int Par1Max = 100;
    static constexpr int Par2Max = 30;

    explicit AxisCtrl(int axisNumber);

    void SetDigital(int par1, int par2);
    void SetLinear(int par1, int par2);
    void SetSquare(int par1, int par2);
    void SetLog(int par1, int par2);
    // Records the mode and parameters; the table stays as the previous
    // operation left it.
    void SetLogLinear(int par1, int par2);

    // Runs the curve operation that mode names: "DIGITAL", "LINEAR",
    // "SQUARE", "LOG" or "LOG LINEAR", whole, exact and case-sensitive.
    // Returns false, and changes nothing, for any other text. Every way a
    // mode name reaches a curve (the axis panels, the settings load) goes
    // through here.
    bool SetMode(std::string_view mode, int par1, int par2);
    // Whether SetMode runs a curve for mode.
    static bool IsModeName(std::string_view mode);

    // Limits every entry to 0..255.
    void ClampTable();

    // Table entry at index; index must lie within 0..255.
    int Value(int index) const { return Table[static_cast<std::size_t>(index)]; }

    // Takes calibration for this axis; an unusable one (CalibrationProblem)
    // is ignored and returns false. The curve's own table stays as it is.
    bool SetCalibration(const AxisCalibration& calibration);
    void ClearCalibration() { Calibration.reset(); }
    // Makes the table the identity (raw position i gives i) with no
    // calibration: the adapter then reports its raw positions, for a
    // measurement. Mode and parameters stay as they are.
    void SetRaw();

    // The table the adapter gets: the curve's table, read through the
    // calibration when the axis has one.
    AxisTable PackedTable() const;

    // Writes records 0..15 of the buffer: record k holds entries 16k..16k+15
    // of PackedTable (their low bytes) at address start + 16k.
    void Pack(int start, TovoHex& buffer) const;

    std::string Mode;
    std::int32_t Par1 = 0;
    std::int32_t Par2 = 0;
    std::int32_t AxisNumber;
    std::array<std::int32_t, TableSize> Table{};
    // Where the stick really runs; none for an uncalibrated axis, whose
    // packed table is Table itself.
    std::optional<AxisCalibration> Calibration;

private:
    void Begin(const char* mode, int par1, int par2);
    void Finish(); // mirror, then clamp
};
