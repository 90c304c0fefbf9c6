/*
 * Builds the explanatory texts for a run that found no firmware file or no adapter, or whose file
 * or USB transfer failed. The functions keep no state: they turn a lookup result, an exception or
 * the adapter ID table into a QString and leave showing it to the caller. FirmwareFailureDetails
 * puts the reader's reason before the text of FirmwareSearchDetails, so both list the folders
 * alike.
 */
#include "app/RunDetails.h"

#include "autoload/UdevRule.h"
#include "usb/AdapterIds.h"
#include "usb/UsbIo.h"

#include <QStringList>

namespace vemo {

namespace {

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A choice as the lines name it: its text quoted, the default one by name.
QString ChoiceText(const std::string& choice, const char* whenDefault) {
    return choice.empty() ? QString::fromLatin1(whenDefault)
                          : QStringLiteral("\"%1\"").arg(QString::fromStdString(choice));
}

} // namespace

QString FirmwareNotFoundLine(const std::string& choice, const FirmwareLookup& lookup) {
    QStringList folders;
    for (const std::filesystem::path& folder : lookup.Folders) {
        folders << PathText(folder);
    }
    // One arg call with three values fills the markers in a single pass, so a file or folder name
    // that itself contains "%1" stays as it is.
    return QStringLiteral("%1, for %2, is in none of: %3")
        .arg(QString::fromStdString(lookup.FileName), ChoiceText(choice, "the default firmware"),
             folders.join(QStringLiteral(", ")));
}

QString OtherChoiceNote(const std::string& fileName, const std::string& named, const std::string& choice) {
    return QStringLiteral("%1 is the file of %2: added for %3, the run's choice")
        .arg(QString::fromStdString(fileName), ChoiceText(named, "default"), ChoiceText(choice, "default"));
}

QString FirmwareSearchDetails(const FirmwareLookup& lookup) {
    QString text = QStringLiteral("Firmware file looked for: %1\nFolders searched, in this order:\n")
                       .arg(QString::fromStdString(lookup.FileName));
    for (std::size_t i = 0; i < lookup.Folders.size(); ++i) {
        text += QStringLiteral("  ") + PathText(lookup.Folders[i]);
        // FoundIn counts only when Found is set, so a failed search marks no folder; with FoundIn
        // 1 the second line gets the mark.
        if (lookup.Found && lookup.FoundIn == i) {
            text += QStringLiteral("   (holds the file)");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QString FirmwareFailureDetails(const EIntelHex& error, const FirmwareLookup& lookup) {
    const std::string why = error.Explanation();
    QString text;
    // An empty explanation leaves out the whole line, and the text then equals that of
    // FirmwareSearchDetails.
    if (!why.empty()) {
        text = QStringLiteral("Why: %1\n").arg(QString::fromStdString(why));
    }
    return text + FirmwareSearchDetails(lookup);
}

QString AdapterSearchDetails() {
    QString text = QStringLiteral("USB IDs (vendor:product) an adapter is looked for under:\n");
    for (const UsbId& id : AdapterUsbIds) {
        // Width 4, base 16 and zero fill turn 0x4D8 into "04d8". Chained arg calls do here, as hex
        // digits cannot form a new marker.
        text += QStringLiteral("  %1:%2\n")
                    .arg(id.Vendor, 4, 16, QLatin1Char('0'))
                    .arg(id.Product, 4, 16, QLatin1Char('0'));
    }
    text += QStringLiteral("\nWhere these IDs come from, how to add more and how a plain user gets access to "
                           "the adapter: see \"USB access without root\" in README.md.\n");
    return text;
}

QString UsbFailureDetails(const EUsb& error) {
    if (error.Status == UsbStatus::Ok) {
        return {};
    }
    // The advice follows the error's reason, the libusb line below its status.
    const std::string advice = error.Why() == Reason::AccessDenied ? AccessDeniedAdvice() : AdviceOf(error);
    return QStringLiteral("What to do: %1\nlibusb: %2 (%3)\n")
        .arg(QString::fromStdString(advice), QString::fromLatin1(UsbStatusName(error.Status)),
             QString::fromLatin1(UsbStatusDescription(error.Status)));
}

} // namespace vemo
