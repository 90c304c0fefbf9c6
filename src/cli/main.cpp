// vemoctl: the command-line tool. Everything but the real streams and the
// real USB backend lives in the vemo_cli library, where the tests reach it.
#include "cli/Command.h"
#include "usb/UsbIo.h"

#include <clocale>
#include <cstring>
#include <iostream>
#include <langinfo.h>
#include <malloc.h>

int main(int argc, char** argv) {
    // A run makes a few large buffers (the line buffer, the firmware records,
    // the transcript) and lets them go again: keep freed memory in the heap
    // instead of handing every one back to the system and faulting it in anew.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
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
