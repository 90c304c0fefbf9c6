// The firmware reader on any file content. The reader takes files only, so
// each input goes to one scratch file first. Any failure but the reader's
// own EIntelHex is a finding.
#include "firmware/IntelHex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Removed again when the fuzzer exits.
struct Scratch {
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("vemo_fuzz_intelhex_" + std::to_string(::getpid()) + ".hex");
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
};

const std::filesystem::path& ScratchFile() {
    static const Scratch scratch;
    return scratch.Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    TIntelHex hex;
    try {
        hex.LoadPath(ScratchFile());
    } catch (const EIntelHex&) {
    }
    for (const TIntel_Hex_Record& record : hex.Records)
        if (record.RecordType != 0 || std::size_t{record.Address} + record.ByteCount > 0x10000)
            std::abort();
    return 0;
}
