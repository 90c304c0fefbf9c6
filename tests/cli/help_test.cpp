// vemoctl --help: the program's own help lists every verb, and a verb's help
// shows its options wherever on the line the verb and the help flag stand.
#include "CliRun.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemo::test {
namespace {

// One row of the table below: a command line and the text its help must and must not hold. Both
// lists are searched as plain substrings, so case and spacing count but order does not. A "\n"
// inside an entry ties it to the start or end of a line.
struct HelpCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold only letters, digits and underscores.
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Shown;  // lines (or parts of lines) the help holds
    std::vector<std::string> Absent; // what it does not hold
    // GoogleTest finds this by argument lookup and prints the case's name; without it a failure
    // would show the struct as raw bytes.
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.Name; }
};

class Help : public ::testing::TestWithParam<HelpCase> {
protected:
    // GoogleTest builds the fixture anew for each case, so no case sees a Cli that another has
    // used.
    Cli Tool;
};

TEST_P(Help, ShowsWhatTheLineAsksFor) {
    const HelpCase& c = GetParam();
    const CliResult result = Tool.Run(c.Arguments);
    EXPECT_EQ(result.Code, 0) << result.Err;
    // Help that was asked for is output, not a complaint: standard error must stay empty.
    EXPECT_EQ(result.Err, "");
    for (const std::string& line : c.Shown)
        EXPECT_NE(result.Out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << result.Out;
    // An empty list checks nothing, as in the cases that end in {}.
    for (const std::string& text : c.Absent)
        EXPECT_EQ(result.Out.find(text), std::string::npos) << "unexpected: " << text << "\nin:\n"
                                                            << result.Out;
}

// The leading "\n" makes the heading match only at the start of a line, with the row for code 0
// directly below it.
const std::string ExitCodesFooter = "\nExit codes:\n  0  success\n";

// The absent words keep the levels apart: the program's help must not show a verb's --json, nor
// autoload's help the --now that belongs to enable. "SETTINGS" is absent from the program's help
// although "settings file" stands there, as the search minds case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Help,
    ::testing::Values(
        HelpCase{"ProgramListsEveryVerb",
                 {"--help"},
                 {"Usage: vemoctl [OPTIONS] VERB\n", "\nVerbs:\n",
                  "\n  list                        List the adapters present and, for each firmware choice, "
                  "the file a run would load\n",
                  "\n  program                     Program an adapter with a settings file",
                  "\n  show                        Show the parameter set a settings file gives",
                  "\n  autoload                    Program adapters as they are plugged in",
                  "\n  monitor                     Show the adapter's game controller live",
                  "\n  firmware                    Add the firmware images to your own folder",
                  ExitCodesFooter},
                 {"--json", "--dry-run", "SETTINGS"}},
        HelpCase{"VerbAfterTheFlag",
                 {"--help", "program"},
                 {"Usage: vemoctl program [OPTIONS] [SETTINGS]\n", "  --firmware CHOICE  ",
                  "  --firmware-file PATH  ", "  --device PORT  ", "  --wait[=SECONDS]  ", "(default 5)",
                  "Print nothing but failures (not with --verbose)\n", "\nArguments:\n  SETTINGS  ",
                  ExitCodesFooter},
                 {"Verbs:", "Excludes"}},
        HelpCase{
            "ShortFlag", {"show", "-h"}, {"Usage: vemoctl show [OPTIONS] SETTINGS\n", "  --strict  "}, {}},
        HelpCase{
            "VerbWithOneOption", {"list", "--help"}, {"Usage: vemoctl list [OPTIONS]\n", "  --json  "}, {}},
        HelpCase{"MonitorsOptions",
                 {"monitor", "--help"},
                 {"  --device PORT  ", "  --count N  ", "  --timeout SECONDS  "},
                 {}},
        HelpCase{"VerbOfVerbs",
                 {"autoload", "--help"},
                 {"Usage: vemoctl autoload [OPTIONS] VERB\n", "\nVerbs:\n", "\n  enable  ", "\n  disable  ",
                  "\n  status  "},
                 {"--now"}},
        HelpCase{"VerbUnderAVerb",
                 {"autoload", "enable", "--help"},
                 {"Usage: vemoctl autoload enable [OPTIONS] [SETTINGS]\n", "  --device PORT  ", "  --now  ",
                  ExitCodesFooter},
                 {}},
        HelpCase{"FlagBeforeBothVerbs",
                 {"--help", "firmware", "add"},
                 {"Usage: vemoctl firmware add [OPTIONS] FILE...\n", "  --as CHOICE  ", "\n  FILE...  "},
                 {}}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.Name); });

// A verb's help is the same text wherever the flag stands and whichever
// other verb the line names.
TEST(HelpOfAVerb, IsTheSameWhereverTheFlagStands) {
    // Copying each literal into a std::string lets the usage text below be joined with +, which
    // two char pointers would not allow.
    for (const std::string verb : {"list", "program", "show", "autoload", "monitor", "firmware"}) {
        Cli tool;
        const CliResult after = tool.Run({verb, "--help"});
        // Stops the test here, as the output of a failed run is no reference for the comparisons
        // that follow.
        ASSERT_EQ(after.Code, 0) << verb;
        // Equal texts alone would also pass if all three lines gave the program's general help;
        // this ties the reference to the verb itself, for example "Usage: vemoctl list ".
        EXPECT_NE(after.Out.find("Usage: vemoctl " + verb + " "), std::string::npos) << after.Out;
        EXPECT_EQ(tool.Run({"--help", verb}).Out, after.Out) << verb;
        EXPECT_EQ(tool.Run({verb, "-h"}).Out, after.Out) << verb;
    }
}

// No help shows the parser's own words: a value's type ("TEXT"), its
// requirement marks, a flag's default value in braces, a validator's name
// behind the value's word ("N:N"), "SUBCOMMAND" for a verb.
TEST(HelpOfAVerb, ShowsNoWordsOfTheParser) {
    // Written out by hand, verbs under verbs included: a new verb is checked only once it has its
    // line here.
    const std::vector<std::vector<std::string>> lines = {{"--help"},
                                                         {"list", "--help"},
                                                         {"program", "--help"},
                                                         {"show", "--help"},
                                                         {"autoload", "--help"},
                                                         {"autoload", "enable", "--help"},
                                                         {"autoload", "disable", "--help"},
                                                         {"autoload", "status", "--help"},
                                                         {"monitor", "--help"},
                                                         {"firmware", "--help"},
                                                         {"firmware", "add", "--help"},
                                                         {"firmware", "list", "--help"},
                                                         {"firmware", "remove", "--help"}};
    for (const std::vector<std::string>& line : lines) {
        Cli tool;
        const CliResult result = tool.Run(line);
        // A run that fails may print no help at all, and the searches for unwanted words would
        // then pass without proving anything.
        ASSERT_EQ(result.Code, 0) << line[0];
        // These match anywhere in the output, so a description that holds a brace or "REQUIRED"
        // fails too. ":N" also catches longer words that begin with N after a colon.
        for (const char* word : {" TEXT", "REQUIRED", "Excludes", "Needs:", "{", "SUBCOMMAND",
                                 "Subcommands:", "Positionals:", ":N", ":SECONDS", ":PORT", ":CHOICE"})
            EXPECT_EQ(result.Out.find(word), std::string::npos) << word << " in:\n" << result.Out;
    }
}

// A word that names another verb is no verb of its own after the first.
TEST(HelpOfAVerb, AnotherVerbAfterTheFirstIsAnArgumentOfIt) {
    // list takes options only, so "program" is left over and refused rather than run as a second
    // verb.
    Cli tool;
    const CliResult result = tool.Run({"list", "program"});
    EXPECT_EQ(result.Code, 1);
    // The whole of standard error is compared, so a change in the wording or an extra line fails
    // here.
    EXPECT_EQ(result.Err, "vemoctl: The following argument was not expected: program\n"
                          "Run with --help for more information.\n");
}

} // namespace
} // namespace vemo::test
