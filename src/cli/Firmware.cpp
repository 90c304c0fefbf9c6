/*
 * Turns the value of --firmware into a firmware choice and shows the result of a firmware check,
 * as text or as a JSON object. The text form stops at the first obstacle: no file found, then a
 * file that failed its check, and only then the figures of the image. The JSON form writes the
 * same members in every case, with null, 0 or an empty array where there is nothing to tell.
 */
#include "cli/Firmware.h"

#include "cli/Json.h"
#include "cli/Text.h"
#include "firmware/FirmwareChoice.h"
#include "platform/Utf8Path.h"

namespace vemo::cli {

// An empty string in the result is a valid answer, the default choice; only nullopt means the text
// was refused. Callers must therefore test the optional and not the string in it.
std::optional<std::string> FirmwareOptionChoice(const std::string& text) {
    if (text == "default")
        return std::string();
    for (const char* entry : FirmwareEntries)
        if (text == entry)
            return text;
    return std::nullopt;
}

std::string FirmwareOptionValues() {
    std::string values;
    for (const char* entry : FirmwareEntries)
        values.append(1, '"').append(entry).append("\", ");
    // Cuts the ", " that the loop left after the last entry. This relies on FirmwareEntries
    // holding at least one entry, as size() - 2 would wrap around on an empty string.
    values.resize(values.size() - 2);
    return values + " or \"default\"";
}

void AppendFirmware(std::string& out, const FirmwareCheck& check) {
    out += "  " + ChoiceName(check.Choice) + ": " + Shown(check.FileName);
    // Folder() is asked for only once Path is known to be set, here and in WriteFirmware.
    if (!check.Path) {
        out += " not found (looked in ";
        for (std::size_t i = 0; i < check.Searched.size(); ++i)
            out += (i > 0 ? ", " : "") + Shown(Utf8OfPath(check.Searched[i]));
        out += ")\n";
        return;
    }
    out += " in " + Shown(Utf8OfPath(check.Folder())) + ": ";
    if (!check.Ok()) {
        out += OneLine(check.Error + (check.Explanation.empty() ? "" : ": " + check.Explanation)) + "\n";
        return;
    }
    out += std::to_string(check.Image.RecordCount()) + " records, " + std::to_string(check.Bytes) + " bytes";
    // An image without data bytes has no address range, so the range is left out.
    if (check.Bytes > 0)
        out += ", " + Hex4(check.Lowest) + "-" + Hex4(check.Highest);
    out += "\n";
    for (const std::string& warning : check.Warnings())
        out += "    " + OneLine(warning) + "\n";
}

namespace {

// The records at positions, as { record (from 1), address, length }.
void WriteRecords(JsonWriter& json, const FirmwareCheck& check, const std::vector<std::size_t>& positions) {
    json.BeginArray();
    for (const std::size_t position : positions) {
        // The positions index Image.Records without a bounds check, so they must come from the
        // same check as the image.
        const TIntel_Hex_Record& record = check.Image.Records[position];
        json.BeginObject()
            .Field("record", position + 1)
            .Field("address", unsigned{record.Address})
            .Field("length", unsigned{record.ByteCount})
            .EndObject();
    }
    json.EndArray();
}

} // namespace

void WriteFirmware(JsonWriter& json, const FirmwareCheck& check) {
    json.BeginObject().Field("choice", check.Choice).Field("file", check.FileName);
    json.Names("searched", check.Searched);
    // The empty string stands for "no file" and comes out as null.
    json.NameOrNull("path", check.Path ? check.Path->string() : std::string());
    json.NameOrNull("folder", check.Path ? Utf8OfPath(check.Folder()) : std::string());
    json.Field("ok", check.Ok());
    json.Key("error");
    if (check.Ok())
        json.Null();
    else
        json.String(check.Error);
    json.Key("explanation");
    if (check.Explanation.empty())
        json.Null();
    else
        json.String(check.Explanation);
    json.Field("records", check.Ok() ? check.Image.RecordCount() : 0).Field("bytes", check.Bytes);
    json.Key("first");
    // Null and not 0 marks a missing range, because 0 is itself an address an image can start at.
    if (check.Ok() && check.Bytes > 0)
        json.Number(check.Lowest);
    else
        json.Null();
    json.Key("last");
    if (check.Ok() && check.Bytes > 0)
        json.Number(check.Highest);
    else
        json.Null();
    json.Key("parameterOverlaps");
    WriteRecords(json, check, check.ParameterOverlaps);
    json.Key("cpucsWrites");
    WriteRecords(json, check, check.CpucsOverlaps);
    json.EndObject();
}

} // namespace vemo::cli
