/*
 * Renders a ControllerReport as a line of text or as one JSON value. Both forms first ask whether
 * Controllers is empty, which means nothing was found, and only then touch the first entry. After
 * that, missing axis or button counts mark a controller that was found but not read, with Error
 * giving the reason. The text form escapes names and messages itself; the JSON form hands them to
 * the writer as they are.
 */
#include "cli/ControllerReport.h"

#include "platform/ShownText.h"

#include <cstdio>

namespace vemo::cli {

namespace {

std::string Seconds(std::chrono::milliseconds time) {
    char text[32];
    // %g drops trailing zeros: 1500 ms gives "1.5" and 30000 ms gives "30".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000.0);
    return text;
}

} // namespace

void AppendControllerReport(std::string& out, const ControllerReport& report) {
    if (report.Controllers.empty()) {
        out += "No game controller appeared at " + report.Port + " within " + Seconds(report.Waited) + " s";
        out += report.Error.empty() ? "\n" : " (" + OneLine(report.Error) + ")\n";
        return;
    }
    out += "Game controller at " + report.Port + ": ";
    for (std::size_t i = 0; i < report.Controllers.size(); ++i)
        out += (i == 0 ? "" : " and ") + Shown(report.Controllers[i].Node);
    out += " \"" + Shown(report.Name) + "\"";
    if (report.Axes && report.Buttons)
        out += ", " + std::to_string(*report.Axes) + (*report.Axes == 1 ? " axis, " : " axes, ") +
               std::to_string(*report.Buttons) + (*report.Buttons == 1 ? " button\n" : " buttons\n");
    else
        out += " (cannot read it: " + OneLine(report.Error) + ")\n";
}

void WriteControllerReport(JsonWriter& json, const ControllerReport& report) {
    if (report.Controllers.empty()) {
        // Null still fills the value's place, so a key the caller has written stays valid; Error
        // and Waited are not passed on here.
        json.Null();
        return;
    }
    json.BeginObject().Name("node", report.Controllers.front().Node);
    json.Key("nodes").BeginArray();
    for (const GameController& controller : report.Controllers)
        json.String(controller.Node);
    json.EndArray();
    json.Field("name", report.Name);
    // Unknown counts are written as null, so the object has the same keys whether or not the read
    // worked.
    if (report.Axes)
        json.Field("axes", *report.Axes);
    else
        json.Key("axes").Null();
    if (report.Buttons)
        json.Field("buttons", *report.Buttons);
    else
        json.Key("buttons").Null();
    if (report.Error.empty())
        json.Key("error").Null();
    else
        json.Field("error", report.Error);
    json.EndObject();
}

} // namespace vemo::cli
