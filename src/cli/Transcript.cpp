#include "cli/Transcript.h"

#include "chip/AdapterMap.h"
#include "cli/Json.h"
#include "cli/Text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace vemo::cli {

// Asked for right after the open, while the adapter is there to describe. A failed open leaves the
// adapter of an earlier success in place.
void RecordingUsbIo::Opened(UsbStatus status) {
    if (status == UsbStatus::Ok)
        LastAdapter = Inner.OpenedAdapter();
}

UsbStatus RecordingUsbIo::Open(int index) {
    const UsbStatus status = Inner.Open(index);
    UsbRequest& step = Log.Add(UsbRequest::Kind::Open);
    step.Argument = index;
    step.Status = status;
    Took(step);
    Opened(status);
    return status;
}

UsbStatus RecordingUsbIo::OpenPort(const DeviceName& device) {
    const UsbStatus status = Inner.OpenPort(device);
    UsbRequest& step = Log.Add(UsbRequest::Kind::Open);
    step.Argument = -1;
    step.Status = status;
    step.Text = Log.AddText(device.Text);
    Took(step);
    Opened(status);
    return status;
}

void RecordingUsbIo::Close() {
    Inner.Close();
    Took(Log.Add(UsbRequest::Kind::Close));
}

UsbStatus RecordingUsbIo::ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                     std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    PrintWaiting();
    const UsbStatus status = Inner.ControlOut(requestType, request, value, index, data, length);
    UsbRequest& step = Log.AddTransfer(UsbRequest::Kind::Out, requestType, request, value, index, length);
    step.Status = status;
    Log.SetData(step, data, length);
    Took(step);
    return status;
}

UsbStatus RecordingUsbIo::ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                    std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    PrintWaiting();
    const UsbStatus status = Inner.ControlIn(requestType, request, value, index, data, length);
    UsbRequest& step = Log.AddTransfer(UsbRequest::Kind::In, requestType, request, value, index, length);
    step.Status = status;
    // What came back; nothing when the read failed.
    if (status == UsbStatus::Ok)
        Log.SetData(step, data, length);
    Took(step);
    return status;
}

std::optional<DeviceSeen> RecordingUsbIo::WaitForReturn(const std::string& port,
                                                        std::chrono::milliseconds timeout) {
    std::optional<DeviceSeen> seen = Inner.WaitForReturn(port, timeout);
    UsbRequest& step = Log.Add(UsbRequest::Kind::Wait);
    step.Argument = static_cast<int>(timeout.count());
    step.Status = seen ? UsbStatus::Ok : UsbStatus::Timeout;
    step.Text = Log.AddText(port);
    Took(step);
    return seen;
}

SleepFunction RecordingUsbIo::RecordPauses(SleepFunction sleep) {
    return [this, sleep = std::move(sleep)](int milliseconds) {
        UsbRequest& step = Log.Add(UsbRequest::Kind::Pause);
        step.Argument = milliseconds;
        Took(step);
        if (sleep)
            sleep(milliseconds);
    };
}

namespace {

// Success adds nothing, which keeps ordinary lines short. The description comes through the
// recorder from Inner, so that object must still exist when a transcript with failures is written.
void AppendStatus(std::string& out, const RecordingUsbIo& recording, UsbStatus status) {
    if (status == UsbStatus::Ok)
        return;
    out += " -> ";
    out += UsbStatusName(status);
    out += ": ";
    out += recording.Describe(status);
}

void AppendDecimal(std::string& out, long long value) {
    out += std::to_string(value);
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes two characters with no check for room and returns the place after them, so that calls can
// be chained. The caller must have sized the buffer, as it must for PutText.
char* PutHex2(char* p, unsigned value) {
    p[0] = HexDigits[(value >> 4) & 0xF];
    p[1] = HexDigits[value & 0xF];
    return p + 2;
}

char* PutText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// "OUT 40 A0 wValue=1700 wIndex=0000 wLength=16 data=80 80 ...", the data
// stage as it passed (a failed read: none): written straight into the
// string, since a firmware makes thousands of them.
void AppendTransfer(std::string& out, const UsbRequest& step, const std::uint8_t* data) {
    const std::size_t start = out.size();
    // Room for the longest line: the fixed parts take at most 53 characters with a five-digit
    // length, and each data byte takes two digits and a space. For 16 bytes this makes 112
    // characters, of which 50 + 47 = 97 are used. A longer label or a new field has to fit in the
    // 64, or the writes below run past the end.
    out.resize(start + 64 + 3 * std::size_t{step.Size});
    char* p = out.data() + start;
    p = PutText(p, step.What == UsbRequest::Kind::Out ? "OUT " : "IN  ");
    p = PutHex2(p, step.RequestType);
    *p++ = ' ';
    p = PutHex2(p, step.Request);
    p = PutText(p, " wValue=");
    // The high byte goes first, so 0x1700 reads 1700. The inner call runs first and hands its end
    // position to the outer one.
    p = PutHex2(PutHex2(p, step.Value >> 8), step.Value & 0xFF);
    p = PutText(p, " wIndex=");
    p = PutHex2(PutHex2(p, step.Index >> 8), step.Index & 0xFF);
    p = PutText(p, " wLength=");
    // Five places hold lengths up to 65535.
    p = std::to_chars(p, p + 5, step.Size).ptr;
    p = PutText(p, " data=");
    const std::size_t length = step.Size; // read once, not after every character written
    // With a Size of 0 data is not read at all, and the line ends after "data=".
    for (std::size_t k = 0; k < length; ++k) {
        if (k > 0)
            *p++ = ' ';
        p = PutHex2(p, data[k]);
    }
    // Cuts off the unused room; without this the line would end in zero bytes.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

} // namespace

namespace {

// One step's line of the transcript, with its line end.
void AppendStep(std::string& out, const RecordingUsbIo& recording, const UsbRequest& step) {
    switch (step.What) {
    case UsbRequest::Kind::Open:
        if (step.Argument < 0) {
            out += "open ";
            out += Shown(recording.Log.Texts[step.Text]);
        } else {
            out += "open adapter ";
            AppendDecimal(out, step.Argument);
        }
        AppendStatus(out, recording, step.Status);
        break;
    case UsbRequest::Kind::Wait:
        out += "wait ";
        AppendDecimal(out, step.Argument);
        out += " ms at ";
        out += Shown(recording.Log.Texts[step.Text]);
        out += step.Status == UsbStatus::Ok ? " -> seen" : " -> not seen";
        break;
    case UsbRequest::Kind::Close:
        out += "close";
        break;
    case UsbRequest::Kind::Pause:
        out += "pause ";
        AppendDecimal(out, step.Argument);
        out += " ms";
        break;
    case UsbRequest::Kind::Out:
    case UsbRequest::Kind::In:
        AppendTransfer(out, step, recording.Log.StageOf(step));
        AppendStatus(out, recording, step.Status);
        break;
    }
    out += '\n';
}

// What the lines of a streamed transcript gather to before they are printed.
constexpr std::size_t PrintPiece = 64 * 1024;

} // namespace

void RecordingUsbIo::StreamTranscript(std::function<void(std::string_view)> print) {
    Print = std::move(print);
    Log.KeepSteps = false;
    Waiting.reserve(PrintPiece + 1024);
}

void RecordingUsbIo::Took(const UsbRequest& step) {
    if (step.What == UsbRequest::Kind::Out && step.Status == UsbStatus::Ok) {
        ++Transfers;
        TransferBytes += step.Length;
        if (step.Length > 0) {
            if (Written.empty())
                Written.resize(65536);
            std::fill_n(Written.begin() + step.Value,
                        std::min<std::size_t>(step.Length, Written.size() - step.Value), true);
        }
    } else if (step.What == UsbRequest::Kind::Pause) {
        ++PauseCount;
        PausedSum += step.Argument;
    }
    if (Print)
        AppendStep(Waiting, *this, step);
}

void RecordingUsbIo::PrintWaiting() {
    if (!Print || Waiting.size() < PrintPiece)
        return;
    Print(Waiting);
    Waiting.clear();
}

void AppendTranscript(std::string& out, const RecordingUsbIo& recording) {
    if (recording.Print) {
        out += recording.Waiting;
        return;
    }
    if (!recording.Log.KeepSteps)
        return;
    // Sized for the common case (a transfer's line is 50 characters and 3 a
    // byte), so that a long firmware does not regrow it.
    out.reserve(out.size() + recording.Log.size() * 56 + recording.Log.Bytes.size() * 3);
    for (const UsbRequest& step : recording.Log)
        AppendStep(out, recording, step);
}

// Takes the same choices by kind as AppendTranscript, but gives the status of opens and transfers
// as a number, on success too, and has no error description. A new kind of step needs a case in
// both.
void WriteTranscript(JsonWriter& json, const RecordingUsbIo& recording) {
    json.BeginArray();
    for (const UsbRequest& step : recording.Log) {
        json.BeginObject();
        switch (step.What) {
        case UsbRequest::Kind::Open:
            json.Field("kind", "open");
            if (step.Argument < 0)
                json.Field("device", recording.Log.Texts[step.Text]);
            else
                json.Field("index", step.Argument);
            json.Field("status", static_cast<int>(step.Status));
            break;
        case UsbRequest::Kind::Wait:
            json.Field("kind", "wait")
                .Field("port", recording.Log.Texts[step.Text])
                .Field("milliseconds", step.Argument)
                .Field("seen", step.Status == UsbStatus::Ok);
            break;
        case UsbRequest::Kind::Close:
            json.Field("kind", "close");
            break;
        case UsbRequest::Kind::Pause:
            json.Field("kind", "pause").Field("milliseconds", step.Argument);
            break;
        case UsbRequest::Kind::Out:
        case UsbRequest::Kind::In: {
            // Two digits a byte with nothing between them: 80 80 becomes "8080", unlike the spaced
            // text form.
            std::string data;
            for (std::size_t k = 0; k < step.Size; ++k)
                AppendHex2(data, recording.Log.StageOf(step)[k]);
            json.Field("kind", step.What == UsbRequest::Kind::Out ? "out" : "in")
                .Field("bmRequestType", unsigned{step.RequestType})
                .Field("bRequest", unsigned{step.Request})
                .Field("wValue", unsigned{step.Value})
                .Field("wIndex", unsigned{step.Index})
                .Field("wLength", unsigned{step.Size})
                .Field("data", data)
                .Field("status", static_cast<int>(step.Status));
            break;
        }
        }
        json.EndObject();
    }
    json.EndArray();
}

RamSummary SummariseRam(const RecordingUsbIo& recording, const std::array<std::uint8_t, 65536>& memory) {
    // Each byte that a write the adapter took reached, marked as the run
    // went; read in address order, writes that meet or overlap make one run
    // by themselves.
    RamSummary ram;
    ram.Memory = &memory;
    for (std::size_t first = 0; first < memory.size(); ++first) {
        if (!recording.Wrote(first))
            continue;
        std::size_t end = first;
        while (end < memory.size() && recording.Wrote(end))
            ++end;
        ram.Written.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - 1)});
        first = end;
    }
    return ram;
}

namespace {

// Widens 256 bytes to the element type Sparkline takes. The address must leave room for all of
// them, so it can be 0xFF00 at most.
std::array<std::int32_t, 256> TableAt(const std::array<std::uint8_t, 65536>& memory, int address) {
    std::array<std::int32_t, 256> table{};
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = memory[static_cast<std::size_t>(address) + k];
    return table;
}

} // namespace

// ram.Memory is null by default and is read here without a test, so the summary has to come from
// SummariseRam or have it set.
void AppendRamSummary(std::string& out, const RamSummary& ram, bool unicode) {
    const auto& memory = *ram.Memory;
    out += "RAM left by the run:\n";
    for (const RamSummary::Run& run : ram.Written) {
        out += "  written ";
        out += Hex4(run.First);
        out += '-';
        out += Hex4(run.Last);
        out += "  ";
        // Both ends are included: 0x1700 to 0x171F is 32 bytes.
        AppendDecimal(out, run.Last - run.First + 1);
        out += " bytes\n";
    }
    for (const AdapterMap::ParameterBlock& block : AdapterMap::ParameterBlocks) {
        out += "  ";
        out += Hex4(static_cast<unsigned>(block.Address));
        out += "  ";
        std::string name = block.Name;
        // Pads short names and cuts longer ones to 11 characters, the width that the CPUCS label
        // below is also padded to, so the values line up.
        name.resize(11, ' ');
        out += name;
        // An axis table is drawn from 256 entries whatever block.Size says; the other blocks print
        // exactly Size bytes.
        if (block.AxisTable()) {
            out += Sparkline(TableAt(memory, block.Address), unicode);
        } else {
            for (int k = 0; k < block.Size; ++k) {
                if (k > 0)
                    out += ' ';
                AppendHex2(out, memory[static_cast<std::size_t>(block.Address + k)]);
            }
        }
        out += '\n';
    }
    const unsigned cpucs = memory[AdapterMap::Cpucs];
    out += "  ";
    out += Hex4(AdapterMap::Cpucs);
    out += "  CPUCS      ";
    AppendHex2(out, cpucs);
    // Bit 0 alone decides: 01 reads as held in reset, 00 as running.
    out += (cpucs & 1) != 0 ? " (8051 held in reset)\n" : " (8051 running)\n";
}

void WriteRamSummary(JsonWriter& json, const RamSummary& ram) {
    const auto& memory = *ram.Memory;
    json.BeginObject();
    json.Key("written").BeginArray();
    for (const RamSummary::Run& run : ram.Written) {
        json.BeginObject().Field("first", run.First).Field("last", run.Last).EndObject();
    }
    json.EndArray();
    json.Key("blocks").BeginArray();
    for (const AdapterMap::ParameterBlock& block : AdapterMap::ParameterBlocks) {
        std::string data;
        // Axis tables are written out byte by byte as well, so the JSON keeps the values that the
        // text form reduces to a picture.
        for (int k = 0; k < block.Size; ++k)
            AppendHex2(data, memory[static_cast<std::size_t>(block.Address + k)]);
        json.BeginObject()
            .Field("name", block.Name)
            .Field("address", block.Address)
            .Field("data", data)
            .EndObject();
    }
    json.EndArray();
    json.Field("cpucs", unsigned{memory[AdapterMap::Cpucs]});
    // The same bit turned round, so that true means running.
    json.Field("cpuRunning", (memory[AdapterMap::Cpucs] & 1) == 0);
    json.EndObject();
}

} // namespace vemo::cli
