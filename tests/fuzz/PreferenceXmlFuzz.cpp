// The preference file as another program may have left it. Any text is read or refused with
// a format error; what is read writes back as a file that reads as the same values.
#include "FuzzTarget.h"

#include "prefs/PreferenceFormatError.h"
#include "prefs/PreferenceXml.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    wp::PreferenceMap values;
    try {
        values = wp::ParsePreferenceXml(text);
    } catch (const wp::PreferenceFormatError&) {
        return 0;
    }
    // Compared as text: a float may be NaN, which equals nothing, not even itself.
    const std::string written = wp::WritePreferenceXml(values);
    const std::string again = wp::WritePreferenceXml(wp::ParsePreferenceXml(written));
    FUZZ_CHECK(written == again);
    return 0;
}
