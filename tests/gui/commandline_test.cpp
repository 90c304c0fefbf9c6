// The program's own command line, run as a child process: what it prints and
// its exit status before, or instead of, opening a window.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Ended {
    int ExitCode = -1;
    bool Crashed = false;
    QString Out;
    QString Err;
};

// The program with the given arguments, in the environment of the test with
// the display variables replaced by those given (an empty value: unset).
Ended RunProgram(const QStringList& arguments, const std::map<QString, QString>& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : display) {
        if (value.isEmpty()) {
            environment.remove(name);
        } else {
            environment.insert(name, value);
        }
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VEMO_PROGRAM), arguments);
    Ended run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "vemo did not end";
        return run;
    }
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

const std::map<QString, QString> NoDisplay = {
    {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

struct ProgramCase {
    std::string Name;
    QStringList Arguments;
    std::map<QString, QString> Display;
    int ExitCode;
    QString OutStart; // what standard output starts with; empty: it is empty
    QString ErrHas;   // what standard error contains; empty: it is empty
};

class ProgramCommandLine : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCommandLine, PrintsAndExitsWithoutAWindow) {
    const ProgramCase& c = GetParam();
    const Ended run = RunProgram(c.Arguments, c.Display);
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
    EXPECT_TRUE(c.OutStart.isEmpty() ? run.Out.isEmpty() : run.Out.startsWith(c.OutStart))
        << run.Out.toStdString();
    if (c.ErrHas.isEmpty()) {
        EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    } else {
        EXPECT_TRUE(run.Err.contains(c.ErrHas)) << run.Err.toStdString();
    }
}

const QString Version = QStringLiteral("vemo " VEMO_PROJECT_VERSION "\n");

INSTANTIATE_TEST_SUITE_P(
    Vemo, ProgramCommandLine,
    testing::Values(
        ProgramCase{"Help", {"--help"}, {}, 0, "Usage: vemo", ""},
        ProgramCase{"ShortHelp", {"-h"}, {}, 0, "Usage: vemo", ""},
        ProgramCase{"HelpWithoutDisplay", {"--help"}, NoDisplay, 0, "Usage: vemo", ""},
        ProgramCase{"Version", {"--version"}, {}, 0, Version, ""},
        ProgramCase{
            "VersionAfterAToolkitOption", {"-style", "Fusion", "--version"}, NoDisplay, 0, Version, ""},
        ProgramCase{"NoDisplay", {}, NoDisplay, 1, "", "vemo: no display to open the window on"},
        // An option that is neither the program's nor the toolkit's opens no
        // window, with a display or without one.
        ProgramCase{"UnknownOption",
                    {"--bogus"},
                    {{"QT_QPA_PLATFORM", "offscreen"}},
                    1,
                    "",
                    "vemo: unknown option --bogus (vemo --help lists the options)\n"},
        ProgramCase{"UnknownOptionAfterAToolkitOne",
                    {"-style", "Fusion", "-x"},
                    NoDisplay,
                    1,
                    "",
                    "vemo: unknown option -x "},
        ProgramCase{"HelpBeforeAnUnknownOption", {"--jsn", "--help"}, NoDisplay, 0, "Usage: vemo", ""},
        // A display that is named but cannot be reached: the toolkit's
        // plugin fails, and the program says so and exits 1, no abort.
        ProgramCase{"UnreachableDisplay",
                    {},
                    {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}},
                    1,
                    "",
                    "vemo: cannot open the window"},
        ProgramCase{"UnknownPlatform",
                    {},
                    {{"QT_QPA_PLATFORM", "no-such-platform"}},
                    1,
                    "",
                    "vemo: cannot open the window"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.Name; });

// A display that cannot be reached: the toolkit's warnings say why, our line
// stands for its fatal message, whose advice to reinstall does not fit.
TEST(ProgramCommandLineText, AnUnreachableDisplayGetsOurLineInsteadOfTheToolkits) {
    const Ended run = RunProgram({}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(run.Err.contains("Reinstalling")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("could be initialized")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.endsWith("to run it without one\n")) << run.Err.toStdString();
}

// The toolkit's options, with their values, are left to it; anything else
// that reads as an option is unknown.
TEST(UnknownOption, OnlyWhatNeitherTheProgramNorTheToolkitTakes) {
    const struct {
        std::vector<std::string> Arguments;
        const char* Unknown; // nullptr: none
    } cases[] = {
        {{}, nullptr},
        {{"--help"}, nullptr},
        {{"-platform", "offscreen", "-style", "Fusion", "-reverse"}, nullptr},
        {{"--platform", "offscreen"}, nullptr},
        {{"-platform=offscreen", "-qwindowtitle", "-bogus-title"}, nullptr},
        {{"--bogus"}, "--bogus"},
        {{"-style", "Fusion", "-x"}, "-x"},
        {{"-reverse=1"}, "-reverse=1"},
        {{"--jsn", "--version"}, "--jsn"},
        {{"file.cfg"}, nullptr},
        {{"-"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto unknown = vemo::UnknownOption(c.Arguments);
        EXPECT_EQ(unknown.has_value(), c.Unknown != nullptr) << c.Arguments.size();
        if (unknown && c.Unknown != nullptr) {
            EXPECT_EQ(*unknown, c.Unknown);
        }
    }
}

// Whether there may be a display, by the environment and the arguments.
TEST(NoDisplayReason, OnlyWhenNoPlatformAndNoDisplayIsNamed) {
    struct Case {
        const char* Platform;
        const char* Display;
        const char* Wayland;
        std::vector<std::string> Arguments;
        bool Refused;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {}, true},
        {"", "", "", {}, true},
        {nullptr, ":0", nullptr, {}, false},
        {nullptr, nullptr, "wayland-0", {}, false},
        {"offscreen", nullptr, nullptr, {}, false},
        {nullptr, nullptr, nullptr, {"-platform", "offscreen"}, false},
        {nullptr, nullptr, nullptr, {"-style", "Fusion"}, true},
    };
    for (const Case& c : cases) {
        static const Case* current = nullptr;
        current = &c;
        const auto getenv = [](const char* name) -> const char* {
            const std::string n = name;
            return n == "QT_QPA_PLATFORM"   ? current->Platform
                   : n == "DISPLAY"         ? current->Display
                   : n == "WAYLAND_DISPLAY" ? current->Wayland
                                            : nullptr;
        };
        EXPECT_EQ(vemo::NoDisplayReason(c.Arguments, getenv).has_value(), c.Refused)
            << (c.Platform ? c.Platform : "-") << " " << (c.Display ? c.Display : "-") << " "
            << (c.Wayland ? c.Wayland : "-") << " " << c.Arguments.size();
    }
}

} // namespace
