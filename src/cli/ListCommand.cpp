// vemoctl list [--json]: the adapters present and the firmware files a run
// would load.
#include "autoload/UdevRule.h"
#include "cli/Command.h"
#include "cli/Firmware.h"
#include "cli/Json.h"
#include "cli/Text.h"
#include "firmware/FirmwareChoice.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace vemo::cli {

namespace {

// The adapters do not take part in this list: each entry is checked once by CheckFirmwareChoice,
// and its position here is the position of its row in both the text and the JSON output.
const char* const FirmwareChoices[] = {SlidersChoice, SecondJoystickChoice, ""};

class ListCommand : public Command {
public:
    ListCommand()
        : Command("list",
                  "List the adapters present and, for each firmware choice, the file a run would load") {}

    void Configure(CLI::App& app) override { AddJsonOption(app); }

    // Gathers everything before it writes anything, and prints one finished string, so a failure
    // thrown on the way leaves no half document on standard output. Finding no adapter is not a
    // failure: the exit code is still success.
    int Execute(Environment& environment) override {
        const std::unique_ptr<UsbIo> io = environment.MakeUsbIo();
        const std::vector<AdapterInfo> adapters = io->List();

        const std::vector<std::filesystem::path> dirs = environment.FirmwareSearchDirs();
        std::vector<FirmwareCheck> checks;
        for (const char* choice : FirmwareChoices)
            checks.push_back(CheckFirmwareChoice(choice, dirs));

        std::string out;
        if (Json) {
            JsonWriter json(out);
            json.BeginObject().Field("ok", true);
            json.Key("adapters").BeginArray();
            // The index goes along because position 0 is what marks the default adapter, so the
            // order List returned must be kept.
            for (std::size_t i = 0; i < adapters.size(); ++i)
                WriteAdapter(json, adapters[i], i, *io);
            json.EndArray();
            json.Key("firmware").BeginArray();
            for (const FirmwareCheck& check : checks)
                WriteFirmware(json, check);
            json.EndArray().EndObject();
            out += '\n';
        } else {
            out += "Adapters:\n";
            if (adapters.empty())
                out += "  none (" + std::string(TUsb::NoAdapterMessage) + ")\n";
            for (std::size_t i = 0; i < adapters.size(); ++i)
                AppendAdapter(out, adapters[i], i, *io);
            out += "Firmware:\n";
            for (const FirmwareCheck& check : checks)
                AppendFirmware(out, check);
        }
        Print(environment, out);
        return ExitSuccess;
    }

private:
    // Shared by the text row and the JSON "access" member, so both give the same wording. Denied
    // access has a branch of its own because there the user gets advice; other errors get only the
    // description from io.
    static std::string AccessText(const AdapterInfo& adapter, const UsbIo& io) {
        if (adapter.Access == UsbStatus::Ok)
            return "may open";
        if (adapter.Access == UsbStatus::Access)
            return "access denied: " + AccessDeniedAdvice();
        return "cannot open: " + io.Describe(adapter.Access);
    }

    static void AppendAdapter(std::string& out, const AdapterInfo& adapter, std::size_t position,
                              const UsbIo& io) {
        out += "  " + adapter.Port + "  bus " + std::to_string(adapter.Bus) + "  " +
               UsbIdText(adapter.Vendor, adapter.Product) + "  " + AccessText(adapter, io);
        out += position == 0 ? "  (default)\n" : "\n";
    }

    static void WriteAdapter(JsonWriter& json, const AdapterInfo& adapter, std::size_t position,
                             const UsbIo& io) {
        // The ids are written twice, as plain numbers for programs and as the text form under
        // "id". The braces make the numbers unsigned and would not compile if that narrowed them.
        json.BeginObject()
            .Field("port", adapter.Port)
            .Field("bus", adapter.Bus)
            .Field("address", adapter.Address)
            .Field("vendor", unsigned{adapter.Vendor})
            .Field("product", unsigned{adapter.Product})
            .Field("id", UsbIdText(adapter.Vendor, adapter.Product))
            .Field("mayOpen", adapter.Access == UsbStatus::Ok)
            .Field("default", position == 0);
        // The member is present for every adapter: null when it may be opened, otherwise the
        // reason, so a reader can test for null without parsing the text.
        json.Key("access");
        if (adapter.Access == UsbStatus::Ok)
            json.Null();
        else
            json.String(AccessText(adapter, io));
        json.EndObject();
    }
};

} // namespace

std::unique_ptr<Command> MakeListCommand() {
    return std::make_unique<ListCommand>();
}

} // namespace vemo::cli
