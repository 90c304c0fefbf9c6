/*
 * Shared ground of the verbs. The option helpers bind a value to the caller's variable and attach
 * a check that runs during the parse, so a bad value ends as a usage error before Execute. Each
 * check returns an empty string to accept the value; other text is the error message. Print relies
 * on Json, which the parse sets once a verb has called AddJsonOption.
 */
#include "cli/Command.h"

#include "cli/Output.h"
#include "firmware/FirmwareLookup.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <utility>

namespace vemo::cli {

std::vector<std::filesystem::path> Environment::FirmwareSearchDirs() const {
    return FirmwareDirs.empty() ? DefaultFirmwareDirs() : FirmwareDirs;
}

bool LooksLikeSeconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Requiring the end of the text rejects "5s", where strtod stops at the s. Empty text would
    // pass that test and read as 0, hence its own condition. "nan" fails the comparisons and "inf"
    // exceeds the limit, while "1e3" passes as 1000.
    return !text.empty() && *end == '\0' && seconds >= 0 && seconds <= MaxWaitSeconds;
}

CLI::Validator SecondsValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (!LooksLikeSeconds(text))
                return "not a number of seconds from 0 to " + std::to_string(MaxWaitSeconds) + ": " + text;
            return {};
        },
        "");
}

Command::Command(std::string name, std::string description)
    : Name(std::move(name)), Description(std::move(description)) {}

Command::~Command() = default;

void Command::AddJsonOption(CLI::App& app) {
    app.add_flag("--json", Json, "Print one JSON document on standard output");
}

namespace {

// Whether text is empty or blanks only.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

} // namespace

CLI::Option* Command::AddDeviceOption(CLI::App& app, std::string& device, const std::string& description) {
    // The option keeps a reference to device, so the variable must outlive the parse.
    return app.add_option("--device", device, description)
        ->type_name("PORT")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (IsBlank(text))
                    return "an empty name names no adapter; give the port the adapter is plugged into "
                           "(such as 1-1.4), as 'vemoctl list' shows it";
                return {};
            },
            ""));
}

CLI::Option* Command::AddSettingsArgument(CLI::App& app, std::string& file, const std::string& description) {
    return app.add_option("SETTINGS", file, description)
        ->check(CLI::Validator(
            [](std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; }, ""));
}

void Command::Print(Environment& environment, std::string_view text) const {
    if (Json)
        PrintRaw(environment, text);
    else
        PrintText(environment, text);
}

} // namespace vemo::cli
