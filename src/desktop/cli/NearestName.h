// The "did you mean" hint of the command line: the known name closest to a mistyped one.
// Plain text only; knows nothing of the command-line library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

// The candidate the user most likely meant by typed, or nullopt when none is close. Letters
// compare without case, and leading dashes count only when both have them. A candidate is
// close when typed is one slip away per four letters or so (a letter missing, extra, wrong or
// two letters swapped: "rnu" is run) or is the start of only that candidate ("sim" is
// simulate). Of equally close candidates the first wins.
std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& candidates);

// Empty when typed is one of names; else what to say, with the nearest name when one is
// near: unknown action "of"; did you mean off? Or: unknown action "x"; the actions are on,
// off or status. kind is the singular word for what names are.
std::string UnknownName(std::string_view kind, std::string_view typed,
                        const std::vector<std::string>& names);

} // namespace wp
