#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

// Writes one JSON document, compact, into a string. The writer puts the
// commas and checks nothing else: the caller pairs Begin and End and gives a
// Key before every value inside an object.
//
// Strings are written as UTF-8. A byte that is not part of a well-formed
// UTF-8 sequence (settings files are 8-bit text) is read as the Latin-1
// character of that value and written as \u00XX, so the document is always
// valid whatever the input. Control characters, C1 ones too, are escaped.
//
// Names (of files and folders, paths) are byte strings that need not be
// UTF-8 and must come back exactly: Name writes one as its text with U+FFFD
// for every byte that is not part of a UTF-8 character, and then, only when
// it has such a byte, the member key + "Bytes" with every byte of the name
// in hex ("fileBytes":"2f746d70..."). Names does so for an array of names:
// key + "Bytes" is an array of the hex strings, null for the names that are
// UTF-8.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : Out(out) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(long long value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // Key, then the value.
    JsonWriter& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
    JsonWriter& Field(std::string_view key, const char* text) { return Key(key).String(text); }
    JsonWriter& Field(std::string_view key, const std::string& text) { return Key(key).String(text); }
    JsonWriter& Field(std::string_view key, long long value) { return Key(key).Number(value); }
    JsonWriter& Field(std::string_view key, int value) { return Key(key).Number(value); }
    JsonWriter& Field(std::string_view key, unsigned value) { return Key(key).Number(value); }
    JsonWriter& Field(std::string_view key, std::size_t value) {
        return Key(key).Number(static_cast<long long>(value));
    }
    JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }

    // A name, as the class comment says; NameOrNull writes null for the
    // empty name.
    JsonWriter& Name(std::string_view key, std::string_view name);
    JsonWriter& NameOrNull(std::string_view key, std::string_view name);
    JsonWriter& Names(std::string_view key, const std::vector<std::filesystem::path>& names);

    // Whether text is well-formed UTF-8 throughout.
    static bool IsUtf8(std::string_view text);
    // The name with U+FFFD for every byte that is not part of a UTF-8 character.
    static std::string WithReplacementCharacters(std::string_view name);

    // Appends text as a JSON string literal, quotes included.
    static void AppendString(std::string& out, std::string_view text);

private:
    void BeforeValue();

    std::string& Out;
    std::vector<bool> First{true}; // per open container: nothing written in it yet
    bool AfterKey = false;
};

} // namespace vemo::cli
