// libm for a program linked with --wrap for each libm function it calls
// (vemo_libm_on_demand in CMakeLists.txt): the calls come here, and the first
// loads libm.so.6. A run that computes no curve is spared the dynamic
// loader's work on the library at its start.
//
// A math function has no way to fail: without the library the program ends
// as the loader would have ended it at its start, with its message and exit
// code 127.
#include "platform/SharedLibrary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Math {
    decltype(&::log) Log = nullptr;
    decltype(&::pow) Pow = nullptr;
    decltype(&::llround) Llround = nullptr;
};

[[noreturn]] void Fail() {
    const std::string message = std::string(program_invocation_short_name) +
                                ": error while loading shared libraries: " + vemo::SharedLibrary::Error() +
                                "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    std::_Exit(127);
}

Math Load() {
    vemo::SharedLibrary library("libm.so.6");
    Math math;
    if (!library.Find("log", math.Log) || !library.Find("pow", math.Pow) ||
        !library.Find("llround", math.Llround))
        Fail();
    library.Keep();
    return math;
}

// Loaded once, on the first call, whichever thread makes it.
const Math& Library() {
    static const Math math = Load();
    return math;
}

} // namespace

extern "C" {

double __wrap_log(double x) {
    return Library().Log(x);
}

double __wrap_pow(double x, double y) {
    return Library().Pow(x, y);
}

long long __wrap_llround(double x) {
    return Library().Llround(x);
}
}
