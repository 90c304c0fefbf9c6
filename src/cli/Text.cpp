#include "cli/Text.h"

namespace vemo::cli {

namespace {
constexpr char Digits[] = "0123456789ABCDEF";
}

std::string Sparkline(const std::array<std::int32_t, 256>& table, bool unicode) {
    static constexpr std::array<std::string_view, 8> blocks = {"\u2581", "\u2582", "\u2583", "\u2584",
                                                               "\u2585", "\u2586", "\u2587", "\u2588"};
    static constexpr std::string_view ascii = "_.-:=+*#";
    std::string line;
    for (std::size_t column = 0; column < 32; ++column) {
        int sum = 0;
        for (std::size_t k = 0; k < 8; ++k)
            sum += table[column * 8 + k];
        // The whole-number mean comes first and is then scaled: a mean of 100 gives 800 / 256 = 3.
        // Entries are signed 32-bit, so a mean can lie outside 0..255, and the next line clamps
        // the level to a valid index.
        const int level = sum / 8 * 8 / 256; // 0..7 for means 0..255
        const auto l = static_cast<std::size_t>(level < 0 ? 0 : level > 7 ? 7 : level);
        if (unicode)
            line += blocks[l];
        else
            line += ascii[l];
    }
    return line;
}

// Higher bits are dropped, not reported: 0x1A3 appends A3. AppendHex4 likewise keeps the low 16
// bits.
void AppendHex2(std::string& out, unsigned value) {
    out += Digits[(value >> 4) & 0xF];
    out += Digits[value & 0xF];
}

void AppendHex4(std::string& out, unsigned value) {
    AppendHex2(out, (value >> 8) & 0xFF);
    AppendHex2(out, value & 0xFF);
}

std::string UsbIdText(unsigned vendor, unsigned product) {
    std::string text;
    AppendHex4(text, vendor);
    text += ':';
    AppendHex4(text, product);
    return text;
}

std::string Hex4(unsigned value) {
    std::string text = "0x";
    AppendHex4(text, value);
    return text;
}

std::string JoinQuoted(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            joined += i + 1 == texts.size() ? " and " : ", ";
        joined += "\"" + texts[i] + "\"";
    }
    return joined;
}

} // namespace vemo::cli
