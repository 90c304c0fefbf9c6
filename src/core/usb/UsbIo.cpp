#include "usb/UsbIo.h"

#include "platform/Interrupt.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <thread>

namespace vemo {

namespace {

struct StatusWords {
    UsbStatus Status;
    const char* Name;
    const char* Description;
    const char* Advice; // what the user does about it, in words
};

// Also the advice for a code the table does not list.
constexpr const char* StoppedAnswering = "the adapter stopped answering: unplug it, plug it in and run again";

// libusb's own words for its codes, so that a backend without libusb (the
// simulated adapter) describes a status as the real one does.
constexpr StatusWords StatusTable[] = {
    {UsbStatus::Ok, "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED", "Success", ""},
    {UsbStatus::Io, "LIBUSB_ERROR_IO", "Input/Output Error", StoppedAnswering},
    {UsbStatus::InvalidParam, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter",
     "the system's USB layer refused the request: unplug the adapter, plug it in and run again"},
    {UsbStatus::Access, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)",
     "the system refuses the adapter to this user: install the udev rule and plug the adapter in again"},
    {UsbStatus::NoDevice, "LIBUSB_ERROR_NO_DEVICE", "No such device (it may have been disconnected)",
     StoppedAnswering},
    {UsbStatus::NotFound, "LIBUSB_ERROR_NOT_FOUND", "Entity not found",
     "the adapter is no longer there: plug it in and run again"},
    {UsbStatus::Busy, "LIBUSB_ERROR_BUSY", "Resource busy",
     "another program holds the adapter: close it and run again"},
    {UsbStatus::Timeout, "LIBUSB_ERROR_TIMEOUT", "Operation timed out", StoppedAnswering},
    {UsbStatus::Overflow, "LIBUSB_ERROR_OVERFLOW", "Overflow", StoppedAnswering},
    {UsbStatus::Pipe, "LIBUSB_ERROR_PIPE", "Pipe error", StoppedAnswering},
    {UsbStatus::Interrupted, "LIBUSB_ERROR_INTERRUPTED", "System call interrupted (perhaps due to signal)",
     "the transfer was interrupted: run again"},
    {UsbStatus::NoMemory, "LIBUSB_ERROR_NO_MEM", "Insufficient memory",
     "the system ran out of memory: close other programs and run again"},
    {UsbStatus::NotSupported, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform",
     "the system's USB layer cannot do this request: plug the adapter into another port and run again"},
    {UsbStatus::Other, "LIBUSB_ERROR_OTHER", "Other error", StoppedAnswering},
};

// Gives nullptr for an unlisted code, so each caller has to supply a fallback.
const StatusWords* WordsOf(UsbStatus status) {
    for (const StatusWords& words : StatusTable)
        if (words.Status == status)
            return &words;
    return nullptr;
}

// A decimal number of one to three digits, 1 or more; in a port name without
// leading zeros, so that each port has one spelling.
bool ReadNumber(std::string_view text, int& number, bool leadingZeros = false) {
    // Three digits at most means the value always fits an int, so from_chars below cannot
    // overflow.
    if (text.empty() || text.size() > 3 || (!leadingZeros && text[0] == '0'))
        return false;
    // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte can be.
    for (const char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    std::from_chars(text.data(), text.data() + text.size(), number);
    // Refuses "000", which gets this far when leading zeros are allowed.
    return number > 0;
}

} // namespace

const char* UsbStatusAdvice(UsbStatus status) {
    const StatusWords* words = WordsOf(status);
    return words != nullptr ? words->Advice : StoppedAnswering;
}

const char* UsbStatusName(UsbStatus status) {
    const StatusWords* words = WordsOf(status);
    return words != nullptr ? words->Name : "**UNKNOWN**";
}

const char* UsbStatusDescription(UsbStatus status) {
    const StatusWords* words = WordsOf(status);
    return words != nullptr ? words->Description : "Other error";
}

// Accepts a bus number, a dash, then port numbers joined by dots. "1-1.4" reads 1, then 1, then 4
// and passes; "1-", "1-1." and "1-01" fail in ReadNumber, and "usb1" has no dash.
bool IsPortName(const std::string& text) {
    const std::string_view name = text;
    const std::size_t dash = name.find('-');
    int number = 0;
    if (dash == std::string_view::npos || !ReadNumber(name.substr(0, dash), number))
        return false;
    std::string_view ports = name.substr(dash + 1);
    while (true) {
        const std::size_t dot = ports.find('.');
        // Without a dot, substr takes all that is left, so the last port number is checked before
        // the loop ends.
        if (!ReadNumber(ports.substr(0, dot), number))
            return false;
        if (dot == std::string_view::npos)
            return true;
        ports.remove_prefix(dot + 1);
    }
}

std::optional<DeviceName> ParseDeviceName(const std::string& device) {
    std::string_view text = device;
    // Drops trailing slashes so that a path ending in one still yields its last component; a lone
    // "/" is kept and refused further down. Text keeps the spelling that was passed in.
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);

    // /dev/bus/usb/BBB/DDD
    constexpr std::string_view UsbfsRoot = "/dev/bus/usb/";
    if (text.substr(0, UsbfsRoot.size()) == UsbfsRoot) {
        const std::string_view rest = text.substr(UsbfsRoot.size());
        const std::size_t slash = rest.find('/');
        DeviceName name;
        name.Text = device;
        // usbfs pads its numbers, so leading zeros are allowed: "001/005" gives Bus 1 and Address
        // 5. A further slash lands in the second number and is refused as a non-digit.
        if (slash == std::string_view::npos || !ReadNumber(rest.substr(0, slash), name.Bus, true) ||
            !ReadNumber(rest.substr(slash + 1), name.Address, true))
            return std::nullopt;
        return name;
    }

    // A bare port name, or a sysfs path that ends in one.
    const std::size_t slash = text.rfind('/');
    const std::string last(slash == std::string_view::npos ? text : text.substr(slash + 1));
    // Only the "/sys/" prefix and the last component are checked; the folders between them are not
    // looked at.
    if (slash != std::string_view::npos && text.substr(0, 5) != "/sys/")
        return std::nullopt;
    if (!IsPortName(last))
        return std::nullopt;
    DeviceName name;
    name.Port = last;
    name.Text = device;
    return name;
}

bool UsbIo::CancelRequested() const {
    return Cancel_ != nullptr && Cancel_->Cancelled();
}

bool UsbIo::WaitUnlessCancelled(std::chrono::steady_clock::duration time) const {
    if (Cancel_ == nullptr) {
        std::this_thread::sleep_for(time);
        return true;
    }
    return Cancel_->Wait(std::chrono::ceil<std::chrono::milliseconds>(time));
}

bool UsbIo::LeavesBus(std::chrono::milliseconds timeout) {
    const AdapterInfo opened = OpenedAdapter();
    if (opened.Port.empty())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::vector<AdapterInfo> present = List();
        const bool there = std::any_of(present.begin(), present.end(), [&](const AdapterInfo& adapter) {
            // The address has to match as well: a chip that re-enumerates at the same port gets a
            // new address and so counts as having left.
            return adapter.Port == opened.Port && adapter.Address == opened.Address;
        });
        if (!there)
            return true;
        const auto now = std::chrono::steady_clock::now();
        // Tested after the list is read, so even a zero timeout looks once.
        if (now >= deadline)
            return false;
        // Sleeping no longer than the time left puts one last look right after the deadline before
        // giving up.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(LeavePollInterval, deadline - now));
    }
}

} // namespace vemo
