#pragma once

#include <thread>

namespace vemo {

// Reads the system's font configuration (fontconfig's configuration files and
// its cache of the installed fonts) on a thread of its own, from construction
// until Wait(). The first text a window lays out needs it; read here, it is
// read while the toolkit starts instead of after. The toolkit reads the same
// configuration the same way when it first needs it, so the fonts chosen are
// the same with or without this. When no thread can be started, nothing is
// read here and the toolkit reads it when it first needs it.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Returns once the configuration is read (at once when it already is, or
    // when nothing is being read). The toolkit must not look up a font before:
    // it would read the configuration a second time instead of waiting.
    void Wait();

private:
    std::thread Reader;
};

} // namespace vemo
