/*
 * Makes a title from a program path and ends a message with a full stop; both work on their
 * argument alone.
 */
#include "app/ExceptionText.h"

#include <cctype>

namespace vemo {

std::string ApplicationTitle(std::string_view programFileName) {
    if (const auto slash = programFileName.find_last_of("/\\"); slash != std::string_view::npos) {
        programFileName.remove_prefix(slash + 1);
    }
    std::string title(programFileName.substr(0, programFileName.find('.')));
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    }
    return title;
}

std::string ExceptionDisplayText(std::string message) {
    // Compared as unsigned, so that a last byte of 128 or more also gets its full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
        message += '.';
    }
    return message;
}

} // namespace vemo
