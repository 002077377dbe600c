/*
 * Reads preference XML into a map of typed values and writes such a map back as XML. Reading skips
 * a byte order mark, checks the UTF-8, lets pugixml build the tree, and then has Reader walk it
 * strictly: an unknown element, a stray attribute, a repeated key or a malformed number raises
 * PreferenceFormatError with its position instead of being skipped. Writing checks each string
 * before escaping it, so that text the reader would refuse is never returned. The two directions
 * share the UTF-8 check and have to agree on element names, escapes and number forms.
 */
#include "prefs/PreferenceXml.h"

#include "platform/engine/FloatChars.h"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace wp {

namespace {

// Escapes are decoded here, not by pugixml: it keeps an unknown entity as plain text,
// which would turn a damaged file into a silently different value. Fragment mode and
// comment nodes keep what lies outside the root element so that it can be checked.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_ws_pcdata |
    pugi::parse_declaration | pugi::parse_comments | pugi::parse_fragment;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// XML's own four white space characters; std::isspace would also accept vertical tab and form
// feed.
bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsBlank(std::string_view s) {
    for (const char c : s) {
        if (!IsXmlSpace(c)) {
            return false;
        }
    }
    return true;
}

// Offset of the first byte that breaks UTF-8 (or is NUL), or npos. Overlong forms,
// surrogates and code points past U+10FFFF are refused.
std::size_t FindBadUtf8(std::string_view s) {
    // Read as unsigned bytes, because char may be signed and the comparisons with 0x80 would then
    // fail.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c == 0) {
            return i;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the sequence length, the first payload bits and min, the smallest
        // code point that needs that length. A lone continuation byte (10xxxxxx) matches none of
        // the patterns and is refused.
        std::size_t len = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is bad too; this test also keeps the loop
        // below inside the buffer.
        if (n - i < len) {
            return i;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                // The offset returned is that of the lead byte, not of the continuation byte that
                // failed.
                return i;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Examples: C0 80 decodes to 0, below min 0x80, so it is overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return i;
        }
        i += len;
    }
    return std::string_view::npos;
}

// Expects a code point that is already known to be legal; Decode refuses the others before
// calling. Example: 0xE9 becomes C3 (0xC0 | 3) and A9 (0x80 | 0x29).
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Succeeds only when the whole text is one number within Int's range: "12x" stops early, an empty
// text has no digits, and 2147483648 overflows 32 bits. The test for '-' after the plus keeps
// "+-5" from being read as -5.
template <class Int> bool ParseInteger(std::string_view s, Int& out) {
    // Phones accept an explicit plus sign; from_chars does not.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') {
        s.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseFloat(std::string_view s, float& out) {
    // Accepts what phones write ("1.5", "1.0E10", "NaN", "-Infinity") and plain C forms.
    const auto [end, ec] = FloatFromChars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Float text as phones write it: the shortest digits that read back to the same float,
// always with a fraction digit, and an "E" exponent outside [1e-3, 1e7).
std::string FormatFloat(float v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "Infinity" : "-Infinity";
    }
    if (v == 0.0f) {
        return std::signbit(v) ? "-0.0" : "0.0";
    }
    // Zero, NaN and infinity are dealt with above, so the text here is a plain scientific form
    // such as "1.5e+03". It is taken apart into sign, digits and exponent and laid out again
    // below.
    char buf[48];
    const auto res = FloatToChars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string mantissa(sci.substr(0, e));
    int exponent = 0;
    // from_chars accepts a '-' but not a '+', so only the plus is stepped over.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string out;
    if (mantissa[0] == '-') {
        out += '-';
        mantissa.erase(0, 1);
    }
    // The digits without their point: "1.5" becomes "15", and the exponent alone now says where
    // the point belongs.
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    const float magnitude = std::fabs(v);
    if (magnitude >= 1e-3f && magnitude < 1e7f) {
        if (exponent >= 0) {
            // An exponent of 3 means four digits before the point. 1500 has the digits "15", so
            // two zeros and ".0" are added: "1500.0". 12.5 has "125" with exponent 1 and is cut
            // after two digits.
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits + std::string(intDigits - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        } else {
            // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the
            // point and the digits.
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        // The fraction is "0" when there is a single digit: 1e7 is written as "1.0E7", and 1.5e10
        // as "1.5E10".
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" +
               std::to_string(exponent);
    }
    return out;
}

// Turns a parsed pugixml tree into preference values. Map is the entry point and calls Entry for
// each child of the root; problems found on the way end in FailAt, which throws, so no partly
// filled map gets out. The reader holds only a view of the text, which must outlive it.
class Reader {
public:
    Reader(std::string_view text, std::size_t base) : text_(text), base_(base) {}

    [[noreturn]] void FailAt(std::size_t offset, const std::string& reason) const {
        // pugixml may point one past the end of a truncated text.
        offset = offset < text_.size() ? offset : text_.size();
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        throw PreferenceFormatError(line, offset - lineStart + 1, offset, reason);
    }

    [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& reason) const {
        // pugixml counts from the start of the buffer it was given, which begins after the byte
        // order mark, so base_ is added back. A negative result means the position is unknown, and
        // the error then points at the start of the XML.
        const std::ptrdiff_t at = node.offset_debug();
        FailAt(at < 0 ? base_ : base_ + static_cast<std::size_t>(at), reason);
    }

    // Decodes the five named entities and numeric character references; anything else
    // after an ampersand is an error. In an attribute a raw '<' is an error too.
    std::string Decode(const pugi::xml_node& node, std::string_view raw, bool attribute) const {
        std::string out;
        out.reserve(raw.size());
        // A single pass: decoded characters are not looked at again, so "&amp;lt;" gives the text
        // "&lt;" and not "<".
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (attribute && c == '<') {
                Fail(node, "'<' inside an attribute value");
            }
            if (c != '&') {
                out += c;
                continue;
            }
            // The name runs to the next semicolon, however far away, so a bare ampersand in "a &
            // b; c" is reported as the unknown entity " b".
            const std::size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos) {
                Fail(node, "'&' that starts no entity");
            }
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "amp") {
                out += '&';
            } else if (ref == "lt") {
                out += '<';
            } else if (ref == "gt") {
                out += '>';
            } else if (ref == "quot") {
                out += '"';
            } else if (ref == "apos") {
                out += '\'';
            } else if (ref.size() > 1 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                // "&#x41;" leaves "41" to read in base 16 and "&#65;" leaves "65" in base 10; both
                // give 'A'. An uppercase "&#X41;" fails, since 'X' is no decimal digit.
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                std::uint32_t cp = 0;
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                       cp, hex ? 16 : 10);
                // Character references get the same limits as raw bytes, NUL and surrogates
                // included; otherwise they could bring in text that the UTF-8 check on the file
                // had refused.
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
                    cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    Fail(node, "bad character reference '&" + std::string(ref) + ";'");
                }
                AppendUtf8(out, cp);
            } else {
                Fail(node, "unknown entity '&" + std::string(ref) + ";'");
            }
            i = semi;
        }
        return out;
    }

    // Checks that node has exactly the attributes named (each once) and returns their values
    // in that order; a missing one is an error.
    template <std::size_t N>
    std::array<std::string, N> Attributes(const pugi::xml_node& node,
                                          const std::array<const char*, N>& names) const {
        std::array<std::string, N> values;
        // Tracks presence apart from the value, because an attribute may be present and empty.
        // With N = 0 no name can match, so the call simply requires that the element has no
        // attributes.
        std::array<bool, N> seen{};
        for (const pugi::xml_attribute& a : node.attributes()) {
            std::size_t k = 0;
            while (k < N && std::strcmp(a.name(), names[k]) != 0) {
                ++k;
            }
            if (k == N) {
                Fail(node, "unexpected attribute '" + std::string(a.name()) + "' on <" +
                               node.name() + ">");
            }
            // pugixml keeps repeated attributes, so they have to be caught here.
            if (seen[k]) {
                Fail(node, "attribute '" + std::string(a.name()) + "' given twice");
            }
            seen[k] = true;
            values[k] = Decode(node, a.value(), true);
        }
        for (std::size_t k = 0; k < N; ++k) {
            if (!seen[k]) {
                Fail(node, "<" + std::string(node.name()) + "> without '" + names[k] + "'");
            }
        }
        return values;
    }

    // The text of a <string>: character data and CDATA sections, nothing else inside.
    std::string Text(const pugi::xml_node& node) const {
        // Text may arrive in several pieces, for example around a CDATA section, and they are
        // joined in order. An element without children gives the empty string.
        std::string out;
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_pcdata) {
                out += Decode(child, child.value(), false);
            } else if (child.type() == pugi::node_cdata) {
                // Taken as it is: inside CDATA an ampersand is an ordinary character. A comment
                // node falls to the error below, as only the two text types are accepted.
                out += child.value();
            } else {
                Fail(child, "unexpected element <" + std::string(child.name()) + "> in <" +
                                node.name() + ">");
            }
        }
        return out;
    }

    // Children of node other than blank text; text or a declaration there is an error.
    template <class F> void Elements(const pugi::xml_node& node, F&& onElement) const {
        for (const pugi::xml_node& child : node.children()) {
            switch (child.type()) {
            case pugi::node_element:
                onElement(child);
                break;
            // White space between elements arrives as text nodes, because parse_ws_pcdata keeps
            // it. It has to be kept so that a string made only of spaces survives; here, between
            // elements, it is indentation.
            case pugi::node_pcdata:
                if (!IsBlank(child.value())) {
                    Fail(child, "unexpected text in <" + std::string(node.name()) + ">");
                }
                break;
            case pugi::node_comment:
            case pugi::node_pi:
            case pugi::node_doctype:
                break;
            default:
                Fail(child, "unexpected content in <" + std::string(node.name()) + ">");
            }
        }
    }

    // Reads one child of the root, with the element name choosing the value type. name is filled
    // in before the value is parsed, so that messages about the value can quote the key.
    PreferenceValue Entry(const pugi::xml_node& node, std::string& name) const {
        const std::string_view kind = node.name();
        if (kind == "string") {
            name = Attributes<1>(node, {"name"})[0];
            return Text(node);
        }
        if (kind == "set") {
            name = Attributes<1>(node, {"name"})[0];
            std::set<std::string> members;
            Elements(node, [&](const pugi::xml_node& member) {
                if (std::string_view(member.name()) != "string") {
                    Fail(member,
                         "unexpected element <" + std::string(member.name()) + "> in <set>");
                }
                // Called for its check alone: a set member may carry no attributes.
                Attributes<0>(member, {});
                // insert reports false for a member already present, and the file is refused
                // rather than the duplicate being merged.
                if (!members.insert(Text(member)).second) {
                    Fail(member, "set '" + PreferenceTextPreview(name) + "' holds a member twice");
                }
            });
            return members;
        }
        if (kind != "boolean" && kind != "int" && kind != "long" && kind != "float") {
            Fail(node, "unknown element <" + std::string(kind) + ">");
        }
        // Plain names, not a structured binding: the lambdas below capture them.
        auto attributes = Attributes<2>(node, {"name", "value"});
        name = std::move(attributes[0]);
        const std::string text = std::move(attributes[1]);
        // These kinds keep their value in an attribute, so their body may hold blank text or
        // comments but no element.
        Elements(node, [&](const pugi::xml_node& child) {
            Fail(child, "unexpected element <" + std::string(child.name()) + "> in <" +
                            std::string(kind) + ">");
        });
        // Does not return, since Fail throws; the return statements below are therefore reached
        // only with a value that parsed completely.
        const auto bad = [&](const char* what) {
            Fail(node, "'" + PreferenceTextPreview(name) + "': value '" +
                           PreferenceTextPreview(text) + "' is not " + what);
        };
        if (kind == "boolean") {
            if (text != "true" && text != "false") {
                bad("true or false");
            }
            return text == "true";
        }
        if (kind == "int") {
            std::int32_t v = 0;
            if (!ParseInteger(text, v)) {
                bad("a 32-bit integer");
            }
            return v;
        }
        if (kind == "long") {
            std::int64_t v = 0;
            if (!ParseInteger(text, v)) {
                bad("a 64-bit integer");
            }
            return v;
        }
        float v = 0.0f;
        if (!ParseFloat(text, v)) {
            bad("a float");
        }
        return v;
    }

    // Checks the top level before any entry is read. Fragment mode lets pugixml accept text,
    // several roots or no root at all, so the rule of exactly one <map> root is enforced here.
    PreferenceMap Map(const pugi::xml_document& doc) const {
        pugi::xml_node root;
        std::size_t index = 0;
        for (const pugi::xml_node& node : doc.children()) {
            switch (node.type()) {
            case pugi::node_declaration:
                // index counts every top-level node, blank text included, so a declaration passes
                // only as the very first node. A blank line before it, or a second declaration, is
                // an error.
                if (index != 0) {
                    Fail(node, "XML declaration not at the start");
                }
                Declaration(node);
                break;
            case pugi::node_element:
                if (root) {
                    Fail(node, "a second root element <" + std::string(node.name()) + ">");
                }
                root = node;
                break;
            case pugi::node_pcdata:
                if (!IsBlank(node.value())) {
                    Fail(node, "text outside the root element");
                }
                break;
            case pugi::node_comment:
            case pugi::node_pi:
            case pugi::node_doctype:
                break;
            default:
                Fail(node, "unexpected content outside the root element");
            }
            ++index;
        }
        if (!root) {
            // There is no node to point at, so the end of the text is reported. An empty file ends
            // up here as well.
            FailAt(text_.size(), "no <map> element");
        }
        if (std::string_view(root.name()) != "map") {
            Fail(root, "root element is <" + std::string(root.name()) + ">, not <map>");
        }
        Attributes<0>(root, {});

        PreferenceMap values;
        Elements(root, [&](const pugi::xml_node& node) {
            std::string name;
            PreferenceValue value = Entry(node, name);
            // try_emplace leaves the first entry untouched when the key exists, and the repeated
            // key makes the whole file fail instead of one value winning.
            if (!values.try_emplace(name, std::move(value)).second) {
                Fail(node, "key '" + PreferenceTextPreview(name) + "' appears twice");
            }
        });
        return values;
    }

    void Declaration(const pugi::xml_node& node) const {
        // Anything but UTF-8 would make every non-ASCII value read wrong.
        const pugi::xml_attribute encoding = node.attribute("encoding");
        // A declaration without an encoding is accepted, as XML then defaults to UTF-8. The name
        // is compared after ASCII lowercasing, so "UTF-8" and "utf-8" both pass.
        if (encoding) {
            std::string e = encoding.value();
            for (char& c : e) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (e != "utf-8") {
                Fail(node, "encoding '" + std::string(encoding.value()) + "' is not UTF-8");
            }
        }
    }

private:
    // The whole input, byte order mark included, so that reported offsets fit the file as it is on
    // disk.
    std::string_view text_;
    // Length of the byte order mark, or 0 without one; it converts pugixml's offsets into offsets
    // in text_.
    std::size_t base_;
};

// Serves both attribute values and element text, so it escapes the characters special in either
// place. Decode reverses every replacement made here.
void AppendEscaped(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters as references: raw tabs, newlines and carriage returns
            // would be folded by the reader's end-of-line and attribute normalisation.
            if (static_cast<unsigned char>(c) < 0x20) {
                // A newline becomes "&#10;", which Decode turns back into the same byte. The cast
                // in the test above matters where char is signed: bytes of a multi-byte character
                // would be negative and be taken for control characters.
                out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
            } else {
                out += c;
            }
        }
    }
}

// Leaves the start tag unclosed, so the caller can add a value attribute, end it with '>' or close
// it at once with " />".
void AppendOpen(std::string& out, const char* kind, const std::string& name) {
    out += "    <";
    out += kind;
    out += " name=\"";
    AppendEscaped(out, name);
    out += '"';
}

} // namespace

// Applies the reader's own UTF-8 rule to text about to be stored. what opens the message and
// should name the text concerned, as in "key cannot be stored: NUL character at byte 3".
void CheckPreferenceText(std::string_view text, const std::string& what) {
    const std::size_t bad = FindBadUtf8(text);
    if (bad != std::string_view::npos) {
        throw std::invalid_argument(
            what + " cannot be stored: " + (text[bad] == '\0' ? "NUL character" : "invalid UTF-8") +
            " at byte " + std::to_string(bad));
    }
}

PreferenceMap ParsePreferenceXml(std::string_view text) {
    // substr clamps to the text's length, so a text shorter than the mark compares unequal and
    // base stays 0.
    const std::size_t base = text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    const Reader reader(text, base);
    // Checked up front: pugixml would stop at a NUL byte and pass broken UTF-8 through.
    const std::size_t bad = FindBadUtf8(text.substr(base));
    if (bad != std::string_view::npos) {
        reader.FailAt(base + bad, text[base + bad] == '\0' ? "NUL character" : "invalid UTF-8");
    }
    pugi::xml_document doc;
    // Naming the encoding turns off pugixml's detection. The document parses its own copy of the
    // bytes, and result.offset counts from after the mark, hence the base added below.
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data() + base, text.size() - base, kParseOptions, pugi::encoding_utf8);
    if (!result) {
        reader.FailAt(base + static_cast<std::size_t>(result.offset), result.description());
    }
    // The map owns its strings, so it stays valid after doc and its buffer are gone.
    return reader.Map(doc);
}

// Produces text that ParsePreferenceXml reads back to the same types and values. Throws
// std::invalid_argument when a key, string or set member is not valid UTF-8 or holds a NUL; the
// text built so far is then dropped.
std::string WritePreferenceXml(const PreferenceMap& values) {
    std::string out = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    if (values.empty()) {
        out += "<map />\n";
        return out;
    }
    out += "<map>\n";
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        const PreferenceValue& value = entry.second;
        CheckPreferenceText(key, "key");
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // This name becomes the start tag, while the closing tags below are spelled out,
                // so it must be "string" or "set" for those types and a name that Entry knows for
                // the rest.
                const char* kind = PreferenceKindName(value);
                AppendOpen(out, kind, key);
                if constexpr (std::is_same_v<T, std::string>) {
                    CheckPreferenceText(v, "value of '" + key + "'");
                    out += '>';
                    AppendEscaped(out, v);
                    out += "</string>\n";
                } else if constexpr (std::is_same_v<T, std::set<std::string>>) {
                    if (v.empty()) {
                        out += " />\n";
                        // Leaves only the visitor; the loop goes on with the next entry. Entry
                        // reads the childless element back as an empty set.
                        return;
                    }
                    out += ">\n";
                    for (const std::string& member : v) {
                        CheckPreferenceText(member, "member of '" + key + "'");
                        out += "        <string>";
                        AppendEscaped(out, member);
                        out += "</string>\n";
                    }
                    out += "    </set>\n";
                } else {
                    out += " value=\"";
                    // bool needs its own branch, since std::to_string would write 1 or 0, which
                    // Entry refuses.
                    if constexpr (std::is_same_v<T, bool>) {
                        out += v ? "true" : "false";
                    } else if constexpr (std::is_same_v<T, float>) {
                        // std::to_string would print a fixed six decimals and lose small values,
                        // so floats go through FormatFloat.
                        out += FormatFloat(v);
                    } else {
                        out += std::to_string(v);
                    }
                    out += "\" />\n";
                }
            },
            value);
    }
    out += "</map>\n";
    return out;
}

} // namespace wp
