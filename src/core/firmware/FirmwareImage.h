#pragma once

#include "firmware/IntelHex.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vemo {

// The firmware image a programming run writes: one read already, by a caller
// that checked it before the run, or the file that a firmware choice names
// (looked up in folders) or that a path gives, read on first use. A run
// (vemo::ProgramAdapter) reads it right after it opened the adapter, so that a
// file error ends the run before any request is sent.
class FirmwareImage {
public:
    // The image read already; it must outlive this object.
    explicit FirmwareImage(const TIntelHex& image) : Given(&image) {}

    // The file the firmware combo's text choice names (vemo::FirmwareFileName),
    // looked up in dirs as vemo::LoadFile does (empty: the default
    // directories).
    static FirmwareImage OfChoice(const std::string& choice, std::vector<std::filesystem::path> dirs = {});
    // The file at path.
    static FirmwareImage AtPath(std::filesystem::path path);

    // The image. Read on the first call and kept; raises the reader's
    // EIntelHex errors, again on each call while it fails.
    const TIntelHex& Get() const;

private:
    FirmwareImage() = default;

    const TIntelHex* Given = nullptr;
    std::string FileName; // looked up in Dirs, when there is no File
    std::vector<std::filesystem::path> Dirs;
    std::optional<std::filesystem::path> File;
    mutable std::optional<TIntelHex> Read;
};

} // namespace vemo
