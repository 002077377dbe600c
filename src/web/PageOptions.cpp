/*
 * Turns a page's query string into options, and writes a set of preference edits to a store.
 * Parsing splits the text into pairs, decodes each name and value, then tries the name as a
 * preference key before the fixed option names. A pair that can't be used adds a line to the
 * problems list and parsing goes on, so one bad entry doesn't cost the others. Applying is a
 * separate step that works on any store, inside a single edit.
 */
#include "web/PageOptions.h"

#include "prefs/PreferenceKeys.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace wp {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes and '+' decoded; a broken escape is kept as typed.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Form encoding writes a space as '+'; a literal plus has to arrive as %2B.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // For "%41" this gives 4 * 16 + 1 = 65, 'A'; the skip of two then passes the digits.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Succeeds only if the number fills the whole text: "12x" stops early, and a leading space or '+'
// is refused, as is a value too large for the type.
template <class Number> std::optional<Number> Whole(const std::string& text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<float> Seconds(const std::string& text, float low, float high) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // Both bounds are allowed. The finite test also turns away "nan", which would pass the two
    // comparisons.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

} // namespace

PageOptions ParsePageOptions(std::string_view query) {
    PageOptions options;
    if (!query.empty() && query.front() == '?')
        query.remove_prefix(1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair needs its own case: npos + 1 wraps to 0, so substr would return the same
        // query and the loop would never end.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        // Split before decoding, so an escaped '&' or '=' stays inside its part. Only the first
        // '=' divides: "a=b=c" gives "a" and "b=c".
        const std::string name = Unescape(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : Unescape(pair.substr(eq + 1));
        const auto problem = [&](const std::string& why) {
            options.problems.push_back(name + "=" + PreferenceTextPreview(value) + ": " + why);
        };

        if (const PreferenceKey* key = FindPreferenceKey(name)) {
            try {
                PreferenceValue parsed = ParsePreferenceText(key->kind, value);
                CheckPreferenceRange(*key, parsed);
                // Reached only when both calls above return, so a refused value leaves an earlier
                // one for the same key in place.
                options.preferences[key->name] = std::move(parsed);
            } catch (const std::invalid_argument& e) {
                problem(e.what());
            }
        } else if (name == "seed") {
            options.seed = Whole<std::uint64_t>(value);
            if (!options.seed)
                problem("not a whole number");
        } else if (name == "dt") {
            options.fixedStep = Seconds(value, 0.001f, 1.0f);
            if (!options.fixedStep)
                problem("takes seconds from 0.001 to 1");
        } else if (name == "warmup") {
            options.warmupSeconds = Seconds(value, 0.0f, 3600.0f);
            if (!options.warmupSeconds)
                problem("takes seconds from 0 to 3600");
        } else if (name == "frames") {
            options.frames = Whole<int>(value);
            if (!options.frames || *options.frames < 1) {
                // Zero and negatives parse as numbers, so they must be cleared here as well as
                // reported.
                options.frames.reset();
                problem("takes a whole number from 1");
            }
        } else if (name == "quality") {
            options.quality = ParseQualityChoice(value);
            if (!options.quality)
                problem("takes " + std::string(kQualityChoiceWords));
        } else if (name == "clock") {
            try {
                options.clock = ParseDateTime(value);
            } catch (const std::exception& e) {
                problem(e.what());
            }
        } else {
            problem("not a setting of this wallpaper");
        }
    }
    return options;
}

void ApplyPreferences(PreferenceStore& store, const PreferenceEdit& edit) {
    // Returning early keeps an empty edit from reaching FinishEditing, which in the browser's
    // store triggers a save.
    if (edit.empty())
        return;
    store.StartEditing();
    for (const auto& entry : edit) {
        const std::string& key = entry.first;
        const std::optional<PreferenceValue>& value = entry.second;
        // An entry without a value means the key is to be removed.
        if (!value) {
            store.Remove(key);
            continue;
        }
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    store.SetString(key, v);
                else if constexpr (std::is_same_v<T, bool>)
                    store.SetBool(key, v);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    store.SetInt(key, v);
            },
            *value);
    }
    store.FinishEditing();
}

} // namespace wp
