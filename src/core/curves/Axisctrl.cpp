#include "curves/Axisctrl.h"

#include "hexbuffer/Tovohex.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int Centre = 128;
constexpr int HalfSize = 128;

// Far beyond 0..255 on either side, yet small enough that the mirror step,
// 255 minus an entry, cannot overflow.
constexpr double Saturation = 1 << 30;

// Truncation toward zero, defined for every double: values beyond
// +-Saturation saturate there (the clamp then makes them 0 or 255 as any
// other out-of-range value), and NaN reads as the centre.
std::int32_t Truncate(double v) {
    const double limited = std::isnan(v) ? double{Centre} : std::min(std::max(v, -Saturation), Saturation);
    return static_cast<std::int32_t>(limited);
}

// ln 127 - ln(127 - i) for i = 0..126, the numerator of the LOG curve. It
// depends on no parameter, so it is computed once, by the same operations in
// the same order as in the formula, and gives the same doubles.
const std::array<double, HalfSize - 1>& LogNumerators() {
    static const std::array<double, HalfSize - 1> numerators = [] {
        std::array<double, HalfSize - 1> n{};
        const double ln127 = std::log(127.0);
        for (int i = 0; i < HalfSize - 1; ++i)
            n[static_cast<std::size_t>(i)] = ln127 - std::log(127.0 - i);
        return n;
    }();
    return numerators;
}

} // namespace

AxisCtrl::AxisCtrl(int axisNumber) : AxisNumber(axisNumber) {
    SetLinear(0, 0);
}

bool AxisCtrl::SetMode(std::string_view mode, int par1, int par2) {
    void (AxisCtrl::*operation)(int, int) = nullptr;
    if (mode == "LINEAR")
        operation = &AxisCtrl::SetLinear;
    else if (mode == "DIGITAL")
        operation = &AxisCtrl::SetDigital;
    else if (mode == "SQUARE")
        operation = &AxisCtrl::SetSquare;
    else if (mode == "LOG")
        operation = &AxisCtrl::SetLog;
    else if (mode == "LOG LINEAR")
        operation = &AxisCtrl::SetLogLinear;
    else
        return false;
    (this->*operation)(par1, par2);
    return true;
}

bool AxisCtrl::IsModeName(std::string_view mode) {
    return mode == "LINEAR" || mode == "DIGITAL" || mode == "SQUARE" || mode == "LOG" || mode == "LOG LINEAR";
}

void AxisCtrl::Begin(const char* mode, int par1, int par2) {
    Par1 = par1;
    Par2 = par2;
    Mode = mode;
}

void AxisCtrl::Finish() {
    for (int i = 0; i < HalfSize; ++i)
        Table[i] = 255 - Table[255 - i];
    ClampTable();
}

void AxisCtrl::ClampTable() {
    // Branch-free, so that it vectorises: curves mix in-range and clamped
    // entries, which a branch per entry keeps mispredicting.
    for (auto& v : Table)
        v = std::min(std::max(v, 0), 255);
}

void AxisCtrl::SetDigital(int par1, int par2) {
    Begin("DIGITAL", par1, par2);
    for (int i = 0; i < HalfSize; ++i)
        Table[Centre + i] = i < Par1 ? 128 : 255;
    Finish();
}

void AxisCtrl::SetLinear(int par1, int par2) {
    Begin("LINEAR", par1, par2);
    // D is the dead zone, S the saturation width: the D entries right of the
    // centre are 128. When the two together leave no room for a ramp, the
    // first entry past the dead zone lowers D to 127 - S for the rest, so that
    // the divisor is 1; the lowered D lies below every entry still to come.
    // So the entries split into the dead zone and a ramp of one q, each part
    // a loop of its own without a branch.
    long long d = Par1;
    const long long s = Par2;
    const int dead = static_cast<int>(std::clamp<long long>(d, 0, HalfSize));
    if (d + s > 127)
        d = 127 - s;
    const double q = 127.0 / static_cast<double>(128 - d - s);
    for (int i = 0; i < dead; ++i)
        Table[Centre + i] = 128;
    for (int i = dead; i < HalfSize; ++i)
        Table[Centre + i] = Truncate(q * static_cast<double>(i - d) + 128.0);
    Finish();
}

void AxisCtrl::SetSquare(int par1, int par2) {
    Begin("SQUARE", par1, par2);
    double c = Par1 * 0.1;
    if (c < 1.0)
        c = 1.0;
    const double base = 127.0 - static_cast<double>(Par2);
    const double denominator = std::pow(base, c);
    auto entry = [c, denominator](int i) {
        // pow(i, 1) is i exactly, so the straight line needs no pow call.
        const double numerator = c == 1.0 ? static_cast<double>(i) : std::pow(static_cast<double>(i), c);
        return Truncate(numerator / denominator * 127.0 + 128.0);
    };

    if (!(base > 0.0 && std::isfinite(denominator))) {
        // Only outside the parameter domain: every entry as it comes.
        for (int i = 0; i < HalfSize; ++i)
            Table[Centre + i] = entry(i);
        Finish();
        return;
    }

    // The pow calls are the whole cost, so the entries whose value is known
    // without them are not computed. From i = base on the quotient is at
    // least 1 (exactly 1 at i = base), so the entry is 255 or more and clamps
    // to 255. Below that the entries rise with i and never fall below 128:
    // once one comes out at 128, so do all before it.
    int i = HalfSize - 1;
    for (; i >= 0 && i >= base; --i)
        Table[Centre + i] = 255;
    for (; i >= 0; --i) {
        Table[Centre + i] = entry(i);
        if (Table[Centre + i] == Centre)
            break;
    }
    while (--i >= 0)
        Table[Centre + i] = Centre;
    Finish();
}

void AxisCtrl::SetLog(int par1, int par2) {
    Begin("LOG", par1, par2);
    const auto& numerators = LogNumerators();
    const double lnBase = std::log(127.0 - 4.0 * static_cast<double>(Par2));
    // Only i = 0..126: entry 255 keeps what the previous operation left.
    for (int i = 0; i < HalfSize - 1; ++i) {
        const double v = numerators[static_cast<std::size_t>(i)] / lnBase * 127.0 + 128.0;
        Table[Centre + i] = Truncate(v);
    }
    Finish();
}

void AxisCtrl::SetLogLinear(int par1, int par2) {
    Begin("LOG LINEAR", par1, par2);
    ClampTable();
}

bool AxisCtrl::SetCalibration(const AxisCalibration& calibration) {
    if (CalibrationProblem(calibration))
        return false;
    Calibration = calibration;
    return true;
}

void AxisCtrl::SetRaw() {
    for (int i = 0; i < TableSize; ++i)
        Table[static_cast<std::size_t>(i)] = i;
    Calibration.reset();
}

AxisTable AxisCtrl::PackedTable() const {
    return Calibration ? CalibratedTable(Table, *Calibration) : Table;
}

void AxisCtrl::Pack(int start, TovoHex& buffer) const {
    const AxisTable table = PackedTable();
    for (int k = 0; k < TableSize / 16; ++k) {
        HexLine& line = buffer.Write(static_cast<std::size_t>(k));
        line.ByteCount = 16;
        line.Address = start + 16 * k;
        line.RecordType = 0;
        for (int j = 0; j < 16; ++j)
            line.Data[j] = static_cast<std::uint8_t>(table[static_cast<std::size_t>(16 * k + j)] & 0xFF);
    }
}
