// vemoctl: the command-line tool. Everything but the real streams and the
// real USB backend lives in the vemo_cli library, where the tests reach it.
#include "cli/Command.h"
#include "usb/UsbIo.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <langinfo.h>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::setlocale(LC_CTYPE, "");
    vemo::cli::Environment environment;
    environment.Out = &std::cout;
    environment.Err = &std::cerr;
    environment.MakeUsbIo = vemo::MakeLibUsbIo;
    environment.Unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const int code = vemo::cli::Run(argc, argv, environment);
    std::cout.flush();
    return code;
}
