/*
 * Loads a firmware image from a choice, a file or given text, and gathers what a user should know
 * about it. Each Check function fills in the names and path, then hands a loader to Read, which
 * records either the load error or the image's extent and the records that touch the parameter
 * area or CPUCS. The message and warning methods only turn these results into text. Overlaps are
 * kept as indices into Image.Records, so they hold only as long as that list is unchanged.
 */
#include "firmware/FirmwareCheck.h"

#include "chip/AdapterMap.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "platform/ShownText.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdio>

namespace vemo {

AddressRange ParameterArea() {
    return {AdapterMap::ParameterAreaFirst, AdapterMap::ParameterAreaLast};
}

namespace {

// "0x1A3F"
std::string Hex4(std::uint32_t value) {
    // Prefix, four digits and terminator take 7 bytes; the mask keeps the number to four digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

// Reads the image through load, which reads check.Path or fails.
template <typename Load> void Read(FirmwareCheck& check, Load load) {
    try {
        // Only EIntelHex becomes a result; any other exception passes on to the caller.
        load(check.Image);
    } catch (const EIntelHex& error) {
        check.Error = error.Message();
        if (error.Why() == Reason::FirmwareNotFound)
            check.NotFound = true;
        else
            check.Explanation = error.Explanation();
        // After a failed load the extent and overlap lists keep their initial values, whatever
        // Image holds.
        return;
    }
    const AddressRange area = ParameterArea();
    bool any = false;
    for (std::size_t i = 0; i < check.Image.Records.size(); ++i) {
        const TIntel_Hex_Record& record = check.Image.Records[i];
        // An empty record has no last byte: the subtraction below would put last before first, and
        // wrap around at address 0.
        if (record.ByteCount == 0)
            continue;
        const std::uint32_t first = record.Address;
        const std::uint32_t last = first + record.ByteCount - 1;
        check.Bytes += record.ByteCount;
        // The first record with data sets both bounds, so the initial values of Lowest and Highest
        // never take part in the comparison.
        check.Lowest = any ? std::min(check.Lowest, first) : first;
        check.Highest = any ? std::max(check.Highest, last) : last;
        any = true;
        // Both ranges include their ends, so they overlap when each starts no later than the other
        // ends. A 16-byte record at 0x1000 ends at 0x100F, and touching the area with that byte
        // alone counts.
        if (first <= area.Last && last >= area.First)
            check.ParameterOverlaps.push_back(i);
        if (first <= static_cast<std::uint32_t>(AdapterMap::Cpucs) &&
            last >= static_cast<std::uint32_t>(AdapterMap::Cpucs))
            check.CpucsOverlaps.push_back(i);
    }
}

} // namespace

FirmwareCheck CheckFirmwareChoice(const std::string& choice, const std::vector<std::filesystem::path>& dirs) {
    FirmwareCheck check;
    check.Choice = choice;
    // The run's own lookup and read.
    const FirmwareLookup lookup = FindFirmware(FirmwareFileName(choice), dirs);
    check.FileName = lookup.FileName;
    check.Searched = lookup.Searched();
    check.Path = lookup.Found;
    // Called even if the lookup found nothing, so that failure too ends up in Error through Read.
    Read(check, [&lookup](TIntelHex& image) { LoadFound(image, lookup); });
    return check;
}

FirmwareCheck CheckFirmwareFile(const std::filesystem::path& path) {
    FirmwareCheck check;
    check.FileName = Utf8OfPath(path);
    check.Path = path;
    Read(check, [&path](TIntelHex& image) { image.LoadPath(path); });
    // Path was set before the load; a file that is not there leaves it empty, as a choice without
    // a match does.
    if (check.NotFound)
        check.Path.reset();
    return check;
}

FirmwareCheck CheckFirmwareText(const std::filesystem::path& path, std::string_view text) {
    FirmwareCheck check;
    check.FileName = Utf8OfPath(path);
    check.Path = path;
    // LoadText gets only the text, so the image's path is set here.
    check.Image.Path = path;
    Read(check, [text](TIntelHex& image) { image.LoadText(text); });
    return check;
}

std::string FirmwareCheck::Message() const {
    if (Error.empty())
        return {};
    std::string text = Error + ": ";
    // A file that was found but failed to load is named by its path, with the explanation if there
    // is one. Otherwise the file name is given, followed by the searched folders if any.
    if (!NotFound && Path) {
        text += Shortened(Utf8OfPath(*Path));
        if (!Explanation.empty())
            text += ": " + Explanation;
        return text;
    }
    if (Searched.empty())
        return text + Shortened(FileName);
    text += Shortened(FileName) + " (looked in ";
    for (std::size_t i = 0; i < Searched.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += Shortened(Utf8OfPath(Searched[i]));
    }
    return text + ")";
}

std::string FirmwareCheck::OverlapWarning() const {
    if (ParameterOverlaps.empty())
        return {};
    const AddressRange area = ParameterArea();
    std::string text = "warning: " + Shortened(Path ? Utf8OfPath(*Path) : FileName) +
                       " writes into the parameter area " + Hex4(area.First) + "-" + Hex4(area.Last) + " (";
    // Lists three records at most: with five overlaps the text ends in ", 2 more)".
    const std::size_t shown = std::min<std::size_t>(ParameterOverlaps.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const TIntel_Hex_Record& record = Image.Records[ParameterOverlaps[i]];
        if (i > 0)
            text += ", ";
        // Records are numbered from 1 in the text, counting empty ones too.
        text += "record " + std::to_string(ParameterOverlaps[i] + 1) + " at " + Hex4(record.Address);
    }
    if (ParameterOverlaps.size() > shown)
        text += ", " + std::to_string(ParameterOverlaps.size() - shown) + " more";
    return text + ")";
}

std::vector<std::string> FirmwareCheck::Warnings() const {
    std::vector<std::string> warnings;
    // Taken by value because the elements of an initializer list are const; the copy can then be
    // moved into the result.
    for (std::string warning : {OverlapWarning(), CpucsWarning()})
        if (!warning.empty())
            warnings.push_back(std::move(warning));
    return warnings;
}

std::string FirmwareCheck::CpucsWarning() const {
    if (CpucsOverlaps.empty())
        return {};
    std::string text = "warning: " + Shortened(Path ? Utf8OfPath(*Path) : FileName) + " writes CPUCS " +
                       Hex4(static_cast<std::uint32_t>(AdapterMap::Cpucs)) +
                       ", which holds the 8051 in reset while the firmware is written (record";
    text += CpucsOverlaps.size() > 1 ? "s " : " ";
    // Unlike OverlapWarning, this names every record, without a limit.
    for (std::size_t i = 0; i < CpucsOverlaps.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(CpucsOverlaps[i] + 1);
    return text + ")";
}

std::string ChoiceName(const std::string& choice) {
    // The quotes keep a choice whose text is default distinct from the empty choice.
    return choice.empty() ? std::string("default") : "\"" + choice + "\"";
}

} // namespace vemo
