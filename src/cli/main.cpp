// vemoctl: the command-line tool. Everything but the real streams and the
// real USB backend lives in the vemo_cli library, where the tests reach it.
#include "cli/Command.h"
#include "cli/Output.h"
#include "usb/UsbIo.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <langinfo.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A run makes a few large buffers (the 1.8 MB line buffer, the firmware
// records, the transcript) and touches every page of them once; on 4 KiB
// pages that costs more than all the rest of a dry run. So the heap grows
// once, by more than a run needs, and is marked for transparent huge pages
// (used where the system has them on "madvise" or "always"); large blocks
// come from it instead of mappings of their own, and freed memory stays.
// Not under the sanitizers, whose allocators do not use this heap.
void* volatile KeptBelow = nullptr; // volatile: the allocation must happen

void PrepareHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr std::size_t Reserve = 32 << 20;
    constexpr std::uintptr_t HugePage = 2 << 20;
    mallopt(M_MMAP_THRESHOLD, 16 << 20); // at most 32 MiB is taken
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, Reserve);
    void* block = std::malloc(1 << 20); // grows the heap by the block and the pad
    if (block == nullptr)
        return;
    // The heap's top lies behind the block, its header already written: a
    // page touched before the advice keeps its 2 MiB range on small pages.
    const auto top = reinterpret_cast<std::uintptr_t>(block) + (1 << 20) + 64;
    const auto first = (top + HugePage - 1) & ~(HugePage - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HugePage - 1);
    if (last <= first) {
        std::free(block);
        return;
    }
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The heap below the first huge page stays taken (and untouched), so that
    // the blocks to come start on huge pages.
    std::free(block);
    const std::size_t below = first - reinterpret_cast<std::uintptr_t>(block);
    KeptBelow = std::malloc(below > 64 ? below - 64 : 1);
    mallopt(M_TOP_PAD, 0);
#endif
}

} // namespace

int main(int argc, char** argv) {
    vemo::cli::ReserveStandardDescriptors();
    PrepareHeap();
    std::ios::sync_with_stdio(false);
    std::setlocale(LC_CTYPE, "");
    vemo::cli::FdOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    vemo::cli::Environment environment;
    environment.Out = &out;
    environment.Err = &std::cerr;
    environment.MakeUsbIo = vemo::MakeLibUsbIo;
    environment.Unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    int code = vemo::cli::Run(argc, argv, environment);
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
