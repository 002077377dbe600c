/*
 * Finds a monitor by its exact name and joins monitor names for messages.
 */
#include "desktop/display/monitors/OutputInfo.h"

namespace wp {

// The result points into outputs, so it lasts only while that vector stays unchanged.
const OutputInfo* FindOutput(const std::vector<OutputInfo>& outputs, const std::string& name) {
    for (const OutputInfo& output : outputs) {
        if (output.name == name)
            return &output;
    }
    return nullptr;
}

std::string OutputNames(const std::vector<OutputInfo>& outputs) {
    std::string names;
    for (const OutputInfo& output : outputs)
        names += (names.empty() ? "" : ", ") + output.name;
    return names.empty() ? "(none)" : names;
}

} // namespace wp
