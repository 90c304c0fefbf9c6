/*
 * Builds a JSON document by appending to the caller's string as the calls come in, with no tree in
 * between. Two pieces of state place the commas: First, a stack with one flag per open level, and
 * AfterKey, set between a key and its value. Nesting is not checked, so the caller must pair each
 * Begin with its End and give each key one value. Text that is not valid UTF-8 still gives valid
 * JSON: plain strings escape the bad bytes, while names get replacement characters and a second
 * member with their bytes in hex.
 */
#include "cli/Json.h"

#include "cli/Text.h"

#include <array>
#include <charconv>

namespace vemo::cli {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendEscapedByte(std::string& out, unsigned char c) {
    out += "\\u00";
    out += HexDigits[c >> 4];
    out += HexDigits[c & 0xF];
}

// Every byte of text in lower-case hex.
std::string HexBytes(std::string_view text) {
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const char c : text) {
        // The cast keeps the index in range: where char is signed, a byte such as 0xE9 is negative
        // and would index before the table. As it stands, 0xE9 gives "e9".
        hex += HexDigits[static_cast<unsigned char>(c) >> 4];
        hex += HexDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

} // namespace

void JsonWriter::AppendString(std::string& out, std::string_view text) {
    out += '"';
    // The loop header does not advance i; each branch moves it by what it consumed, one byte or a
    // whole sequence.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20)
                    AppendEscapedByte(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
            // The C1 controls, U+0080 to U+009F, escaped like those of C0.
            if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
                AppendEscapedByte(out, static_cast<unsigned char>(text[i + 1]));
            else
                out.append(text.substr(i, length));
            i += length;
        } else {
            // A stray byte is written as the code point of the same number, so a lone 0xE9 reads
            // as U+00E9. The output stays valid, but the reader cannot tell the two apart.
            AppendEscapedByte(out, c);
            ++i;
        }
    }
    out += '"';
}

bool JsonWriter::IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}

// Each bad byte gets its own U+FFFD, so two in a row give two. Valid sequences are copied
// unchanged.
std::string JsonWriter::WithReplacementCharacters(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length =
            static_cast<unsigned char>(name[i]) < 0x80 ? 1 : Utf8SequenceLength(name, i);
        if (length == 0) {
            text += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
        } else {
            text.append(name.substr(i, length));
            i += length;
        }
    }
    return text;
}

// For the key "file" and the bytes 61 FF this writes "file" with "a" and U+FFFD, then "fileBytes"
// with "61ff". As it can add a second member, it belongs inside an object and not in an array.
JsonWriter& JsonWriter::Name(std::string_view key, std::string_view name) {
    if (IsUtf8(name))
        return Field(key, name);
    Field(key, WithReplacementCharacters(name));
    return Field(std::string(key) + "Bytes", HexBytes(name));
}

JsonWriter& JsonWriter::NameOrNull(std::string_view key, std::string_view name) {
    if (name.empty())
        return Key(key).Null();
    return Name(key, name);
}

namespace {

// A path's bytes: the name as the system keeps it on Linux (u8string takes
// it as it is there), its UTF-8 where names are kept in UTF-16 (Windows).
std::string PathBytes(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// The second array appears only if at least one name is not UTF-8. It has an entry for every name,
// null for those that needed none, so the same index means the same path in both arrays.
JsonWriter& JsonWriter::Names(std::string_view key, const std::vector<std::filesystem::path>& names) {
    Key(key).BeginArray();
    bool allUtf8 = true;
    for (const std::filesystem::path& path : names) {
        const std::string name = PathBytes(path);
        const bool utf8 = IsUtf8(name);
        String(utf8 ? name : WithReplacementCharacters(name));
        allUtf8 = allUtf8 && utf8;
    }
    EndArray();
    if (allUtf8)
        return *this;
    Key(std::string(key) + "Bytes").BeginArray();
    for (const std::filesystem::path& path : names) {
        if (const std::string name = PathBytes(path); IsUtf8(name))
            Null();
        else
            String(HexBytes(name));
    }
    return EndArray();
}

// Runs before each key and value. In {"a":1,"b":2} the key "a" finds First true, writes no comma
// and clears it; the 1 finds AfterKey and only resets that; the key "b" finds First false and puts
// the comma. First needs an entry for the outermost value too, as back() on an empty stack is
// undefined.
void JsonWriter::BeforeValue() {
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (!First.back())
        Out += ',';
    First.back() = false;
}

JsonWriter& JsonWriter::BeginObject() {
    // Must come before the push: the comma belongs to the enclosing level, whose flag is still on
    // top here.
    BeforeValue();
    Out += '{';
    First.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Out += '}';
    // Brings back the flag of the enclosing level, already cleared when this object or its key
    // began, so what follows there gets its comma.
    First.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    Out += '[';
    First.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Out += ']';
    First.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    AppendString(Out, key);
    Out += ':';
    // The comma was settled before the key, so the value that follows must not write another.
    AfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendString(Out, text);
    return *this;
}

JsonWriter& JsonWriter::Number(long long value) {
    BeforeValue();
    // A 64-bit value needs at most 19 digits and a sign, 20 characters, so to_chars cannot run out
    // of room and its error code is not looked at. It also ignores the locale, which could
    // otherwise group the digits.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    Out.append(digits.data(), end);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    Out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    Out += "null";
    return *this;
}

} // namespace vemo::cli
