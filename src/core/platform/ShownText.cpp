#include "platform/ShownText.h"

namespace vemo {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

namespace {

bool IsC1Byte(unsigned char c) {
    return c >= 0x80 && c <= 0x9F;
}

// How many bytes at text[i] are kept as they are: 0 when the byte there is
// to be escaped.
std::size_t KeptAt(std::string_view text, std::size_t i, bool unicode, bool keepLineEnds) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        const bool control = c < 0x20 || c == 0x7F;
        return control && !(keepLineEnds && c == '\n') ? 0 : 1;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0)
        return IsC1Byte(c) ? 0 : 1; // a Latin-1 character, say, of an 8-bit settings file
    if (c == 0xC2 && IsC1Byte(static_cast<unsigned char>(text[i + 1])))
        return 0; // U+0080 to U+009F
    if (!unicode)
        for (std::size_t k = 0; k < length; ++k)
            if (IsC1Byte(static_cast<unsigned char>(text[i + k])))
                return 0;
    return length;
}

void AppendEscapedByte(std::string& out, unsigned char c) {
    // Line ends and tabs as a shell's $'...' writes them, the rest in hex.
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    static constexpr char lower[] = "0123456789abcdef";
    out += "\\x";
    out += lower[c >> 4];
    out += lower[c & 0xF];
}

} // namespace

std::string_view EscapeControls(std::string_view text, bool unicode, bool keepLineEnds,
                                std::string& storage) {
    std::size_t i = 0;
    // Most text needs nothing: it is looked at once and returned. Printable
    // ASCII (a dry run's transcript is hundreds of kilobytes of it) is
    // passed over in a tight loop.
    const auto printable = [keepLineEnds](unsigned char c) {
        return (c >= 0x20 && c < 0x7F) || (c == '\n' && keepLineEnds);
    };
    while (i < text.size()) {
        if (printable(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t kept = KeptAt(text, i, unicode, keepLineEnds);
        if (kept == 0)
            break;
        i += kept;
    }
    if (i == text.size())
        return text;
    storage.assign(text.substr(0, i));
    storage.reserve(text.size() + 16);
    while (i < text.size()) {
        if (const std::size_t kept = KeptAt(text, i, unicode, keepLineEnds); kept > 0) {
            storage.append(text.substr(i, kept));
            i += kept;
        } else if (Utf8SequenceLength(text, i) > 0) {
            // A control character of more than one byte (or one the 8-bit
            // terminal would read so): each of its bytes.
            for (const std::size_t end = i + Utf8SequenceLength(text, i); i < end; ++i)
                AppendEscapedByte(storage, static_cast<unsigned char>(text[i]));
        } else {
            AppendEscapedByte(storage, static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return storage;
}

std::string EscapeControls(std::string_view text, bool unicode, bool keepLineEnds) {
    std::string storage;
    return std::string(EscapeControls(text, unicode, keepLineEnds, storage));
}

std::string Shortened(std::string_view value, std::size_t limit) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < value.size() && characters < limit; ++characters) {
        const std::size_t length =
            static_cast<unsigned char>(value[end]) < 0x80 ? 1 : Utf8SequenceLength(value, end);
        end += length == 0 ? 1 : length;
    }
    if (end == value.size())
        return std::string(value);
    std::string cut(value.substr(0, end));
    cut += "...";
    return cut;
}

std::string QuotedShortened(std::string_view value) {
    std::string quoted(1, '"');
    quoted += Shortened(value);
    quoted += '"';
    return quoted;
}

std::string OneLine(std::string_view text) {
    return EscapeControls(text, true, false);
}

std::string Shown(std::string_view value) {
    return OneLine(Shortened(value));
}

} // namespace vemo
