#include "app/RunDetails.h"

#include "usb/AdapterIds.h"

#include <system_error>

namespace vemo {

namespace {

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

QString FirmwareSearchDetails(const std::string& fileName, const std::vector<std::filesystem::path>& dirs) {
    QString text = QStringLiteral("Firmware file looked for: %1\nFolders searched, in this order:\n")
                       .arg(QString::fromStdString(fileName));
    bool found = false;
    for (const std::filesystem::path& dir : dirs) {
        if (dir.empty()) {
            continue;
        }
        text += QStringLiteral("  ") + PathText(dir);
        std::error_code error;
        // Found as the search finds it: anything there but a missing name.
        if (!found &&
            std::filesystem::status(dir / fileName, error).type() != std::filesystem::file_type::not_found) {
            found = true;
            text += QStringLiteral("   (holds the file)");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QString AdapterSearchDetails() {
    QString text = QStringLiteral("USB IDs (vendor:product) an adapter is looked for under:\n");
    for (const UsbId& id : AdapterUsbIds) {
        text += QStringLiteral("  %1:%2\n")
                    .arg(id.Vendor, 4, 16, QLatin1Char('0'))
                    .arg(id.Product, 4, 16, QLatin1Char('0'));
    }
    text += QStringLiteral("\nWhere these IDs come from, how to add more and how a plain user gets access to "
                           "the adapter: see \"USB access without root\" in README.md.\n");
    return text;
}

} // namespace vemo
