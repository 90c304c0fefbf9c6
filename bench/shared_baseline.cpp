// The yardstick of vemoctl's start-up (bench/vemoctl_ratios.sh): a C++
// program linked to the shared libraries vemoctl links (libstdc++,
// libusb-1.0, libevdev, libudev, libm), calling one function of each so that
// each stays among the libraries it needs, that prints a text the size of
// `vemoctl --help` and exits. What `vemoctl --help` takes beyond it is
// vemoctl's own work.
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <libusb.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char**) {
    const libusb_version* usb = libusb_get_version();
    const char* keys = libevdev_event_type_get_name(EV_KEY);
    udev* context = udev_unref(nullptr);
    const double root = std::sqrt(std::pow(static_cast<double>(argc), 2.0));

    std::ostringstream text;
    text << "A C++ program linked to the shared libraries of vemoctl, as long-winded as its help.\n"
         << "Usage: vemo_shared_baseline [OPTIONS]\n\n"
         << "Libraries:\n"
         << "  libusb-1.0  " << usb->major << '.' << usb->minor << '.' << usb->micro << '\n'
         << "  libevdev    " << (keys != nullptr ? keys : "?") << '\n'
         << "  libudev     " << (context == nullptr ? "no context" : "a context") << '\n'
         << "  libm        " << root << "\n\n";
    for (int line = 0; line < 18; ++line)
        text << "  line " << line << std::string(64, line % 2 == 0 ? '.' : ' ') << '\n';
    const std::string shown = text.str();
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return 0;
}
