#include "app/FontPreload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace vemo {

FontPreload::FontPreload() {
    try {
        // FcInit loads the default configuration and the fonts it names once
        // per process; the toolkit's own call later finds them loaded.
        Reader = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads the configuration itself.
    }
}

FontPreload::~FontPreload() {
    Wait();
}

void FontPreload::Wait() {
    if (Reader.joinable()) {
        Reader.join();
    }
}

} // namespace vemo
