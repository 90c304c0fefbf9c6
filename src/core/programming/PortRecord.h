#pragma once

// The reading of the programmed port's record, on every system.
#include "error/Exception.h"
#include "usb/UsbIo.h"

#include <optional>
#include <string>

namespace vemo {

// A port name is short; anything longer is no record of ours.
inline constexpr std::size_t MaxPortRecordSize = 256;

// The port the record holds, as read reads it (a reader of at most
// MaxPortRecordSize bytes): one port name and its line end; nothing when the
// file cannot be read or holds anything else.
template <class Read> std::optional<std::string> ReadPortRecord(const Read& read) {
    std::string text;
    try {
        text = read();
    } catch (const Exception& e) {
        if (e.Why() != Reason::File)
            throw;
        return std::nullopt;
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!IsPortName(text))
        return std::nullopt;
    return text;
}

} // namespace vemo
