// The firmware reader on any file content, read from memory. Any failure but
// the reader's own EIntelHex is a finding.
#include "firmware/IntelHex.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TIntelHex hex;
    try {
        hex.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EIntelHex&) {
    }
    for (const TIntel_Hex_Record& record : hex.Records)
        if (record.RecordType != 0 || std::size_t{record.Address} + record.ByteCount > 0x10000)
            std::abort();
    return 0;
}
