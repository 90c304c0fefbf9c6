/*
 * Plain functions that scan the command line and the environment and hand back text or nothing, so
 * printing and exiting stay with the caller. OwnOption and UnknownOption each walk the arguments
 * from the front and stop at the first match. The two toolkit name lists serve UnknownOption
 * alone, which needs them to tell an option's value from an option. NoDisplayReason takes its
 * environment lookup as a parameter and keeps no state, so its answer depends on nothing but its
 * two inputs.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace vemo {

std::string UsageText(const std::string& version) {
    return "Usage: vemo [Qt options]\n"
           "\n"
           "VEMO Configurator " +
           version +
           ": sets up the VEMO USB game controller adapter and programs it.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this text and exit\n"
           "  --version      show the program's version and exit\n"
           "\n"
           "The options of the Qt toolkit, such as -platform NAME, apply as well.\n"
           "Without a display set QT_QPA_PLATFORM=offscreen; the command line tool\n"
           "vemoctl(1) programs the adapter without a window.\n";
}

std::optional<std::string> OwnOption(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            // Both spellings come back as "--help", so a caller compares against one text.
            return std::string("--help");
        }
        if (argument == "--version") {
            return argument;
        }
    }
    return std::nullopt;
}

namespace {

// The options Qt's application objects take, with one dash or two; those of
// the first list take a value, as the next argument or after '='.
constexpr std::string_view ToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual",
    "ncols",       "qmljsdebugger"};
constexpr std::string_view ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap"};

} // namespace

std::optional<std::string> UnknownOption(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument, a lone "-" and words without a dash are no options. A bare "--" does
        // pass this test, matches no list with its empty name, and is returned as unknown.
        if (argument.size() < 2 || argument[0] != '-' || argument == "--help" || argument == "-h" ||
            argument == "--version") {
            continue;
        }
        std::string_view name(argument);
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        // Without '=' the length is npos and substr keeps the whole name; "--style=Fusion" gives
        // "style".
        const std::string_view bare = name.substr(0, equals);
        if (std::ranges::find(ToolkitOptionsWithValue, bare) != std::end(ToolkitOptionsWithValue)) {
            // For "-style Fusion" the next argument is skipped, even one starting with '-'. As the
            // last argument, the option merely moves i past the end and the loop stops.
            if (equals == std::string_view::npos) {
                ++i; // its value
            }
            continue;
        }
        // Flags take no value, so "-sync" passes while "-sync=1" is returned as unknown.
        if (equals == std::string_view::npos &&
            std::ranges::find(ToolkitFlags, bare) != std::end(ToolkitFlags)) {
            continue;
        }
        return argument;
    }
    return std::nullopt;
}

std::optional<std::string> NoDisplayReason(const std::vector<std::string>& arguments,
                                           const char* (*getenv)(const char*)) {
    // A variable set to the empty text counts as not set.
    const auto set = [getenv](const char* name) {
        const char* value = getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool platformChosen =
        set("QT_QPA_PLATFORM") || std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0;
        });
    if (platformChosen || set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return std::string(
        "no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. "
        "Start it in a desktop session, or set QT_QPA_PLATFORM=offscreen to run it without one");
}

} // namespace vemo
