#pragma once

#include "usb/UsbIo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemo {

// One step that passed a link to an adapter: a control transfer with its
// setup fields, data stage and answer; in a recording of a whole run also the
// adapter opened or closed, a pause, and the wait for the firmware's device.
struct UsbRequest {
    enum class Kind : std::uint8_t { Open, Close, Out, In, Pause, Wait };
    Kind What = Kind::Out;
    std::uint8_t RequestType = 0; // bit 7 set: device-to-host
    std::uint8_t Request = 0;
    std::uint16_t Value = 0;
    std::uint16_t Index = 0;
    std::uint16_t Length = 0; // wLength
    // The bytes of its data stage that the log holds, from Data on in the
    // log's Bytes: what an OUT request sent, what an IN request read (none
    // when the read failed); none in a log that keeps no data.
    std::uint16_t Size = 0;
    // Open, Out, In: what the link answered. Wait: Ok when the device was
    // seen, Timeout when not.
    UsbStatus Status = UsbStatus::Ok;
    // Open: the adapter index, or -1 for an adapter opened by its name
    // (Text). Pause: milliseconds. Wait: the timeout in milliseconds.
    int Argument = 0;
    std::size_t Data = 0; // where the data stage starts in the log's Bytes
    std::size_t Text = 0; // Open by name: the name, Wait: the port, in the log's Texts
};

// The requests that passed a link, in order, with their data stages kept one
// after the other in one byte store (a firmware's worth of requests takes no
// allocation each). A log without KeepSteps holds only the last step, so that
// a run of any length takes the same memory: it still counts every step, and
// positions stay those of the whole run.
class RequestLog {
public:
    // Appends a step without data stage, its fields 0.
    UsbRequest& Add(UsbRequest::Kind what);
    // Appends a transfer with its setup fields, status 0 and, so far, no data
    // stage.
    UsbRequest& AddTransfer(UsbRequest::Kind what, std::uint8_t requestType, std::uint8_t request,
                            std::uint16_t value, std::uint16_t index, std::uint16_t length);
    // Keeps size bytes from data (zeros for a null data) as the data stage of
    // request, the last one added. Keeps nothing without KeepData.
    void SetData(UsbRequest& request, const std::uint8_t* data, std::uint16_t size);
    // Appends a copy of request, which other holds, with its data stage and
    // text.
    UsbRequest& Append(const RequestLog& other, const UsbRequest& request);
    // Appends text to Texts; its position there.
    std::size_t AddText(std::string text);

    // The data stage of request as the log holds it: its first byte, and a
    // copy.
    const std::uint8_t* StageOf(const UsbRequest& request) const { return Bytes.data() + request.Data; }
    std::vector<std::uint8_t> DataOf(const UsbRequest& request) const;
    // Request n's data stage.
    std::vector<std::uint8_t> DataAt(std::size_t n) const { return DataOf((*this)[n]); }

    // Every step added since the last clear, also those no longer held.
    std::size_t size() const { return Dropped + Requests.size(); }
    bool empty() const { return size() == 0; }
    // Step n of the run; without KeepSteps only the last one is held.
    const UsbRequest& operator[](std::size_t n) const { return Requests[n - Dropped]; }
    const UsbRequest& front() const { return Requests.front(); }
    const UsbRequest& back() const { return Requests.back(); }
    // The steps held: all of them, or without KeepSteps the last one.
    std::vector<UsbRequest>::const_iterator begin() const { return Requests.begin(); }
    std::vector<UsbRequest>::const_iterator end() const { return Requests.end(); }
    // Empties the log; KeepData and KeepSteps stay.
    void clear();

    std::vector<UsbRequest> Requests;
    std::vector<std::uint8_t> Bytes; // every data stage kept, one after the other
    std::vector<std::string> Texts;  // device names opened, ports waited at
    // false: no data stage is kept (Size stays 0); everything else is
    // logged the same.
    bool KeepData = true;
    // false: each step added lets go of the one before (and its data stage
    // and text): Requests holds at most the last step.
    bool KeepSteps = true;

private:
    std::size_t Dropped = 0; // steps let go of, before Requests' first
};

} // namespace vemo
