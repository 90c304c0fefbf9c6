// The real vemoctl as a child process whose standard output cannot be
// written: a full disk (/dev/full) or a closed descriptor. A run whose output
// is lost has failed: exit code 1 and a message on standard error.
#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#ifndef VEMOCTL_PATH
#error "VEMOCTL_PATH names the vemoctl binary"
#endif

namespace vemo::test {
namespace {

enum class Stdout { Full, Closed };

struct ChildResult {
    int Code = -1; // the exit code, -1 when it did not exit
    std::string Err;
};

// Runs vemoctl with arguments, standard output as given, standard error
// captured.
ChildResult RunVemoctl(const std::vector<std::string>& arguments, Stdout out) {
    std::vector<char*> argv{const_cast<char*>(VEMOCTL_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::array<int, 2> err{};
    if (::pipe2(err.data(), O_CLOEXEC) != 0)
        return {};
    const ::pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        if (out == Stdout::Full) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
            ::close(full);
        } else {
            ::close(STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ChildResult result;
    std::array<char, 4096> chunk{};
    for (ssize_t n; (n = ::read(err[0], chunk.data(), chunk.size())) > 0;)
        result.Err.append(chunk.data(), static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.Code = WEXITSTATUS(status);
    return result;
}

struct OutputCase {
    const char* Name;
    std::vector<std::string> Arguments; // "@name": that file of the fixture
    Stdout Out;
    int Code;
    std::string Err;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.Name; }
};

const std::string NoSpace = "vemoctl: Cannot write to standard output: No space left on device\n";
const std::string Closed = "vemoctl: Cannot write to standard output: Bad file descriptor\n";

class LostOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    testfiles::TempDir Folder;
};

TEST_P(LostOutput, EndsTheRunWithItsMessage) {
    Folder.Write("s.cfg", "CTRL=2\r\nFW=1\r\n");
    Folder.Write("stops.cfg", "CTRL=2\r\nX1 Mode=LOG Par1=3\r\n"); // line 2 has no Par2=
    Folder.Write("fw.hex",
                 testfiles::DataRecord(0x0000, {0x02, 0x01, 0x00}) + "\n" + testfiles::EndRecord + "\n");
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().Arguments)
        arguments.push_back(argument.front() == '@' ? (Folder.Path / argument.substr(1)).string() : argument);
    const ChildResult result = RunVemoctl(arguments, GetParam().Out);
    EXPECT_EQ(result.Code, GetParam().Code) << result.Err;
    std::string err = GetParam().Err;
    if (const std::size_t at = err.find("@stops.cfg"); at != std::string::npos)
        err.replace(at, 10, (Folder.Path / "stops.cfg").string());
    EXPECT_EQ(result.Err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutput,
    ::testing::Values(OutputCase{"TextToAFullDisk", {"show", "@s.cfg"}, Stdout::Full, 1, NoSpace},
                      OutputCase{"JsonToAFullDisk",
                                 {"program", "@s.cfg", "--firmware-file", "@fw.hex", "--dry-run", "--json"},
                                 Stdout::Full,
                                 1,
                                 NoSpace},
                      OutputCase{"HelpToAFullDisk", {"--help"}, Stdout::Full, 1, NoSpace},
                      OutputCase{"TextToAClosedDescriptor", {"show", "@s.cfg"}, Stdout::Closed, 1, Closed},
                      // A run that writes nothing has lost nothing.
                      OutputCase{"QuietRunWritesNothing",
                                 {"program", "@s.cfg", "--firmware-file", "@fw.hex", "--dry-run", "--quiet"},
                                 Stdout::Closed,
                                 0,
                                 ""},
                      // A run that failed before its output keeps its exit code, and says
                      // both (its JSON failure document is what was lost).
                      OutputCase{"FailedRunKeepsItsCode",
                                 {"program", "@stops.cfg", "--dry-run", "--json"},
                                 Stdout::Full,
                                 2,
                                 "vemoctl: Settings file \"@stops.cfg\", line 2: an axis line without "
                                 "\"Par2=\"; the load stopped there, the lines before it are "
                                 "applied\n" +
                                     NoSpace}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace vemo::test
