/*
 * Hands a programming run its firmware records, either from an image the caller holds or from a
 * file that Get reads on first use and keeps.
 */
#include "firmware/FirmwareImage.h"

#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"

#include <utility>

namespace vemo {

FirmwareImage FirmwareImage::OfChoice(const std::string& choice, std::vector<std::filesystem::path> dirs) {
    FirmwareImage image;
    image.FileName = FirmwareFileName(choice);
    image.Dirs = std::move(dirs);
    return image;
}

FirmwareImage FirmwareImage::AtPath(std::filesystem::path path) {
    FirmwareImage image;
    image.File = std::move(path);
    return image;
}

const TIntelHex& FirmwareImage::Get() const {
    if (Given != nullptr)
        return *Given;
    if (!Read) {
        TIntelHex reader;
        if (File)
            reader.LoadPath(*File);
        else
            reader.LoadFile(FileName, Dirs);
        // Stored only once the load has returned, so a load that throws leaves Read empty and the
        // next call starts over.
        Read = std::move(reader);
    }
    return *Read;
}

} // namespace vemo
