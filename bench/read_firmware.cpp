// Reads one firmware file the way a run does (TIntelHex::LoadPath) and
// prints its records and bytes: the reader alone as a process, for
// bench/vemoctl_ratios.sh to set against objcopy reading the same file.
#include "firmware/IntelHex.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.hex\n", argv[0]);
        return 2;
    }
    try {
        TIntelHex image;
        image.LoadPath(argv[1]);
        std::size_t bytes = 0;
        for (const TIntel_Hex_Record& record : image.Records)
            bytes += record.ByteCount;
        std::printf("%zu records, %zu bytes\n", image.RecordCount(), bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
