// The hex text reader of the line buffer on any text.
#include "hexbuffer/Tovohex.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TovoHex buffer; // 1.8 MB, made once like the program's own
    const int records = buffer.LoadHexText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (records < 0 || static_cast<std::size_t>(records) > TovoHex::LineCount)
        std::abort();
    // Read through the const view: the mutable index counts as a write.
    const TovoHex& lines = buffer;
    for (int i = 0; i < records; ++i)
        if (lines[static_cast<std::size_t>(i)].ByteCount > 16)
            std::abort();
    return 0;
}
