// vemoctl: the command-line tool. Everything but the real streams and the
// real USB backend lives in the vemo_cli library, where the tests reach it.
#include "cli/Command.h"
#include "cli/Dispatch.h"
#include "cli/Output.h"
#include "usb/UsbIo.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    vemo::cli::ReserveStandardDescriptors();
    // Both streams write straight to their descriptors; the standard streams
    // (std::cout, std::cerr) are never used.
    vemo::cli::FdOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    vemo::cli::FdOutput errors(STDERR_FILENO);
    std::ostream err(&errors);
    vemo::cli::Environment environment;
    environment.Out = &out;
    environment.Err = &err;
    environment.MakeUsbIo = vemo::MakeLibUsbIo;
    environment.FindUnicode = vemo::cli::ConsoleTakesUtf8;
    environment.InputIsTerminal = vemo::cli::IsTerminal(0);
    environment.OutputIsTerminal = vemo::cli::IsTerminal(1);
    environment.ReadLine = vemo::cli::ReadInputLine;
    const std::vector<std::string> words = vemo::cli::CommandLineWords(argc, argv);
    std::vector<const char*> arguments;
    for (const std::string& word : words)
        arguments.push_back(word.c_str());
    int code = vemo::cli::Run(static_cast<int>(arguments.size()), arguments.data(), environment);
    // The last chance for an error of the output to show (a file system that
    // reports it on close): such a run has failed too.
    if (!output.Close() && !environment.OutputFailureReported) {
        vemo::cli::PrintMessage(environment, "Cannot write to standard output: " +
                                                 vemo::cli::OutputErrorText(output.Error()));
        if (code == vemo::cli::ExitSuccess)
            code = vemo::cli::ExitUsage;
    }
    return code;
}
