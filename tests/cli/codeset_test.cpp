// When vemoctl asks for the terminal's codeset (Environment::FindUnicode):
// once, before a verb runs or before the parse of a command line past ASCII,
// and not at all for help and usage failures in ASCII; what it answers is what
// the run prints by.
#include "CliRun.h"
#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemo::test {
namespace {

struct CodesetCase {
    const char* Name;
    std::vector<std::string> Arguments; // "@" stands for the settings file's path
    int Asked;                          // how often the codeset is asked for
    int Code;
    std::string Shown; // part of standard output and error, when the codeset is UTF-8
    friend void PrintTo(const CodesetCase& c, std::ostream* os) { *os << c.Name; }
};

class Codeset : public ::testing::TestWithParam<CodesetCase> {
protected:
    CliResult Run(bool utf8) {
        std::vector<std::string> arguments;
        for (const std::string& argument : GetParam().Arguments)
            arguments.push_back(argument == "@" ? Settings.string() : argument);
        Tool.Environment.FindUnicode = [this, utf8] {
            ++Asked;
            return utf8;
        };
        return Tool.Run(arguments);
    }

    testfiles::TempDir Folder;
    const std::filesystem::path Settings = Folder.Write("s.cfg", "X1 Mode=LINEAR Par1=0 Par2=0\r\n");
    Cli Tool;
    int Asked = 0;
};

TEST_P(Codeset, IsAskedForWhenTheRunNeedsIt) {
    const CodesetCase& c = GetParam();
    const CliResult result = Run(true);
    EXPECT_EQ(Asked, c.Asked);
    EXPECT_EQ(result.Code, c.Code) << result.Err;
    EXPECT_NE((result.Out + result.Err).find(c.Shown), std::string::npos) << result.Out << result.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Codeset,
    ::testing::Values(
        CodesetCase{"Help", {"--help"}, 0, 0, "Usage: vemoctl [OPTIONS] VERB\n"},
        CodesetCase{"HelpOfAVerb", {"show", "--help"}, 0, 0, "Usage: vemoctl show [OPTIONS] SETTINGS\n"},
        CodesetCase{"Version", {"--version"}, 0, 0, "vemoctl "},
        CodesetCase{"UsageFailure", {"show"}, 0, 1, "vemoctl: SETTINGS is required\n"},
        CodesetCase{"UnknownVerb", {"lst"}, 0, 1, "did you mean \"list\"?"},
        CodesetCase{"VerbPrintingText", {"show", "@"}, 1, 0, "Par2=0   \u2581\u2581\u2581\u2581\u2582"},
        CodesetCase{"VerbPrintingJson", {"show", "--json", "@"}, 1, 0, "\"ok\":true"},
        // U+0105 is C4 85: the 85 is a C1 control to an 8-bit terminal.
        CodesetCase{"UnknownVerbPastAscii", {"\xc4\x85"}, 1, 1, "unknown verb \"\xc4\x85\""},
        CodesetCase{
            "UsageFailurePastAscii", {"show", "@", "--x\xc4\x85"}, 1, 1, "unknown option \"--x\xc4\x85\"\n"}),
    [](const ::testing::TestParamInfo<CodesetCase>& info) { return std::string(info.param.Name); });

// What the codeset answers decides the text: without UTF-8 the curves are
// drawn in ASCII and a byte that an 8-bit terminal reads as a control is
// escaped.
TEST(CodesetAnswer, DecidesTheText) {
    testfiles::TempDir folder;
    const std::string settings = folder.Write("s.cfg", "X1 Mode=LINEAR Par1=0 Par2=0\r\n").string();
    Cli tool;
    tool.Environment.Unicode = true; // what it would print by, not asking
    tool.Environment.FindUnicode = [] { return false; };
    EXPECT_NE(tool.Run({"show", settings}).Out.find("Par2=0   ____....----"), std::string::npos);
    tool.Environment.Unicode = true;
    tool.Environment.FindUnicode = [] { return false; };
    EXPECT_EQ(tool.Run({"\xc4\x85"}).Err.rfind("vemoctl: unknown verb \"\\xc4\\x85\"", 0), 0u);
}

} // namespace
} // namespace vemo::test
