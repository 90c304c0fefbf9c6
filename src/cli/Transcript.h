#pragma once

#include "programming/Programming.h"
#include "usb/RequestLog.h"
#include "usb/UsbIo.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

class JsonWriter;

// A UsbIo that passes everything to another one and records each step in
// Log: every transfer with its data stage, each open and close, each pause
// made through RecordPauses, the wait for the firmware's device. What the
// summary needs (transfers, bytes, pauses, the addresses written) is counted
// as the steps pass, whatever the log keeps.
class RecordingUsbIo : public UsbIo {
public:
    explicit RecordingUsbIo(UsbIo& inner) : Inner(inner) {}
    // A copy would record on its own, out of sight of the original.
    RecordingUsbIo(const RecordingUsbIo&) = delete;
    RecordingUsbIo& operator=(const RecordingUsbIo&) = delete;

    std::vector<AdapterInfo> List() override { return Inner.List(); }
    UsbStatus Open(int index) override;
    UsbStatus OpenPort(const DeviceName& device) override;
    void Close() override;
    AdapterInfo OpenedAdapter() const override { return Inner.OpenedAdapter(); }
    UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, const std::uint8_t* data, std::uint16_t length) override;
    UsbStatus ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint8_t* data, std::uint16_t length) override;
    std::optional<DeviceSeen> WaitForReturn(const std::string& port,
                                            std::chrono::milliseconds timeout) override;
    bool LeavesBus(std::chrono::milliseconds timeout) override { return Inner.LeavesBus(timeout); }
    std::string Describe(UsbStatus status) const override { return Inner.Describe(status); }
    void SetCancel(const CancelToken* cancel) override {
        UsbIo::SetCancel(cancel);
        Inner.SetCancel(cancel);
    }

    // A sleep that records each pause, then makes it through sleep; an empty
    // sleep makes none (a dry run: pauses are recorded, not slept).
    SleepFunction RecordPauses(SleepFunction sleep);

    // The steps are counted, not kept: the log holds only the last one, and
    // the transcript of the run is not there to print.
    void CountOnly() { Log.KeepSteps = false; }
    // The transcript goes to print as the run makes it, in pieces of whole
    // lines, each given at the start of a transfer once 64 KiB of lines wait
    // (so never while a link is closed on the way out of a failure);
    // AppendTranscript gives the lines still waiting. The steps are counted,
    // not kept. print may throw (a failed write): the transfer then is not
    // made.
    void StreamTranscript(std::function<void(std::string_view)> print);

    // Transfers the adapter took, bytes they carried, pauses and their sum.
    std::size_t TransfersDone() const { return Transfers; }
    std::size_t BytesDone() const { return TransferBytes; }
    std::size_t Pauses() const { return PauseCount; }
    long long PausedMilliseconds() const { return PausedSum; }
    // Whether a write the adapter took reached address.
    bool Wrote(std::size_t address) const { return address < Written.size() && Written[address]; }

    UsbIo& Inner;
    RequestLog Log;
    // The adapter of the last open that succeeded, also once it is closed.
    std::optional<AdapterInfo> LastAdapter;

private:
    friend void AppendTranscript(std::string& out, const RecordingUsbIo& recording);

    void Opened(UsbStatus status);
    // Counts the step just logged, and streams its line.
    void Took(const UsbRequest& step);
    // Before a transfer: hands the lines waiting to Print once there are
    // enough of them.
    void PrintWaiting();

    std::size_t Transfers = 0;
    std::size_t TransferBytes = 0;
    std::size_t PauseCount = 0;
    long long PausedSum = 0;
    std::vector<bool> Written; // by address, once anything was written
    std::function<void(std::string_view)> Print;
    std::string Waiting; // lines of the transcript not yet given to Print
};

// The transcript, one line per step:
//   open adapter 0                     (open 1-1.4 for one named by --device)
//   OUT 40 A0 wValue=1700 wIndex=0000 wLength=16 data=80 80 ...
//   IN  C0 A0 wValue=1700 wIndex=0000 wLength=16 data=80 80 ...   (what came back)
//   pause 70 ms
//   wait 5000 ms at 1-1.4 -> seen      (or "-> not seen")
//   close
// A transfer or open that failed ends in "-> LIBUSB_ERROR_PIPE: <description>".
// A transfer shows its data stage as it passed: a read that failed shows
// wLength=0 and no data. A recording that streams its transcript appends the
// lines not yet printed; one that counts only appends nothing.
void AppendTranscript(std::string& out, const RecordingUsbIo& recording);
// The same steps as a JSON array of objects (see the man page), of a
// recording that keeps them.
void WriteTranscript(JsonWriter& json, const RecordingUsbIo& recording);

// What a run left in the adapter's memory: which addresses it wrote, in
// runs, and the memory itself.
struct RamSummary {
    struct Run {
        std::uint32_t First = 0;
        std::uint32_t Last = 0; // included
    };
    std::vector<Run> Written;
    const std::array<std::uint8_t, 65536>* Memory = nullptr;
};
RamSummary SummariseRam(const RecordingUsbIo& recording, const std::array<std::uint8_t, 65536>& memory);

// The summary as text: the written runs, each parameter block with what the
// memory holds there (tables as sparklines, the rest in hex), and CPUCS.
void AppendRamSummary(std::string& out, const RamSummary& ram, bool unicode);
void WriteRamSummary(JsonWriter& json, const RamSummary& ram);

} // namespace vemo::cli
