#include "desktop/cli/NearestName.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace wp {

namespace {

std::string Folded(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

std::string_view WithoutDashes(std::string_view text) {
    const std::size_t letters = text.find_first_not_of('-');
    return letters == std::string_view::npos ? std::string_view() : text.substr(letters);
}

// Edits (insert, delete, substitute, swap two neighbours) that turn a into b.
std::size_t SlipDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // Three rows of the table: two back for the swap, one back, and this one.
    std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[m];
}

} // namespace

std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string>& candidates) {
    const std::string word = Folded(WithoutDashes(typed));
    if (word.empty())
        return std::nullopt;
    const bool dashed = typed.front() == '-';
    // One slip per five letters, and never as many slips as letters: "s" is not "-h".
    const std::size_t allowed = std::min<std::size_t>(1 + word.size() / 5, word.size() - 1);

    std::optional<std::string> best;
    std::size_t bestDistance = allowed + 1;
    bool bestStarts = false;
    const std::string* onlyStart = nullptr;
    std::size_t starts = 0;
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || (candidate.front() == '-') != dashed)
            continue;
        const std::string name = Folded(WithoutDashes(candidate));
        const bool startsWith = name.size() > word.size() && name.rfind(word, 0) == 0;
        if (startsWith && word.size() >= 2) {
            ++starts;
            onlyStart = &candidate;
        }
        // Of two names a slip away, the one typed is the start of was more likely cut
        // short: "of" is off rather than on.
        const std::size_t distance = SlipDistance(word, name);
        if (distance < bestDistance || (distance == bestDistance && startsWith && !bestStarts)) {
            bestDistance = distance;
            bestStarts = startsWith;
            best = candidate;
        }
    }
    if (best)
        return best;
    if (starts == 1)
        return *onlyStart;
    return std::nullopt;
}

std::string UnknownName(std::string_view kind, std::string_view typed,
                        const std::vector<std::string>& names) {
    if (std::find(names.begin(), names.end(), typed) != names.end())
        return {};
    std::string message = "unknown " + std::string(kind) + " \"" + std::string(typed) + "\"; ";
    if (const std::optional<std::string> near = NearestName(typed, names))
        return message + "did you mean " + *near + "?";
    message += "the " + std::string(kind) + "s are ";
    for (std::size_t i = 0; i < names.size(); ++i)
        message += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return message;
}

} // namespace wp
