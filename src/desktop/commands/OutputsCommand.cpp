/*
 * Queries the monitors and prints them for `wallpaper outputs`. The subcommand's callback asks the
 * current display server for its list, then hands it whole to one of two printers, text or JSON.
 * Both printers take their orientation word from the same helper, so the two forms agree. The
 * query is over before printing starts, so a failed one writes only to standard error.
 */
#include "desktop/commands/OutputsCommand.h"

#include "desktop/display/Outputs.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace wp {

namespace {

constexpr int kFailure = 1;

const char* Orientation(const OutputInfo& output) {
    return output.portrait() ? "portrait" : "landscape";
}

} // namespace

void PrintOutputs(const std::vector<OutputInfo>& outputs, std::ostream& out) {
    for (const OutputInfo& o : outputs) {
        // A negative coordinate brings its own minus sign, so the plus is added only from 0 up: x
        // -1920 and y 0 print as -1920+0.
        out << o.name << ' ' << o.sizePx.x << 'x' << o.sizePx.y << (o.positionPx.x < 0 ? "" : "+")
            << o.positionPx.x << (o.positionPx.y < 0 ? "" : "+") << o.positionPx.y << ' '
            << Orientation(o) << (o.primary ? " primary" : "") << '\n';
    }
}

void PrintOutputsJson(const std::vector<OutputInfo>& outputs, std::ostream& out) {
    // Starting from an explicit array makes an empty list print as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const OutputInfo& o : outputs) {
        list.push_back({{"name", o.name},
                        {"x", o.positionPx.x},
                        {"y", o.positionPx.y},
                        {"width", o.sizePx.x},
                        {"height", o.sizePx.y},
                        {"orientation", Orientation(o)},
                        {"primary", o.primary}});
    }
    out << list.dump(2) << '\n';
}

void AddOutputsCommand(CLI::App& app) {
    // Shared with the callback, because the parse fills the flag and runs the callback after this
    // function has returned.
    auto json = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "outputs", "List the monitors the desktop background covers: name, size and position "
                   "in pixels (WIDTHxHEIGHT+X+Y), orientation, and which is primary. A name "
                   "is what `run --desktop --output` takes");
    command->add_flag("--json", *json, "Print a JSON array instead");
    command->callback([json] {
        std::vector<OutputInfo> outputs;
        try {
            outputs = ListOutputs(CurrentDisplayServer());
        } catch (const std::runtime_error& e) {
            std::cerr << "wallpaper outputs: " << e.what() << '\n';
            throw CLI::RuntimeError(kFailure);
        }
        if (*json)
            PrintOutputsJson(outputs, std::cout);
        else
            PrintOutputs(outputs, std::cout);
    });
}

} // namespace wp
