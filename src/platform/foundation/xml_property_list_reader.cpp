#include "platform/foundation/xml_property_list_reader.h"

#include "platform/foundation/base64.h"

#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Reads the common shape (see the header) without recursion. Every method answers false for text
// outside the shape; nothing it accepts may read differently in libplist, so each rule is narrow:
// where libplist has a quirk (octal and hexadecimal integers, keys inside arrays, duplicate keys,
// entities matched by prefix, text after the root), the text is left to it.
class CommonXmlPropertyListReader {
public:
    CommonXmlPropertyListReader(std::string_view text, const PropertyListLimits& limits)
        : position_(text.data()), end_(text.data() + text.size()), limits_(limits) {}

    std::optional<PropertyListValue> read() {
        // A NUL character reads differently in libplist's text handling.
        if (std::memchr(position_, '\0', static_cast<std::size_t>(end_ - position_)) != nullptr)
            return std::nullopt;
        if (!readProlog() || !readValue())
            return std::nullopt;
        skipSpace();
        if (!consume("</plist>"))
            return std::nullopt;
        skipSpace();
        if (position_ != end_)
            return std::nullopt;
        return std::move(root_);
    }

private:
    // An open array holds its items; an open dictionary's entries wait in entries_ from
    // `firstEntry` on, so that the dictionary is built once at its end with its size known.
    struct Container {
        PropertyListValue value;
        bool isDictionary = false;
        std::size_t firstEntry = 0;
        bool hasKey = false; // the last entry has its key but no value yet
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpace() {
        while (position_ < end_ && isSpace(*position_))
            ++position_;
    }

    bool startsWith(std::string_view word) const {
        return static_cast<std::size_t>(end_ - position_) >= word.size() &&
               std::memcmp(position_, word.data(), word.size()) == 0;
    }

    bool consume(std::string_view word) {
        if (!startsWith(word))
            return false;
        position_ += word.size();
        return true;
    }

    // Skips to just past `terminator`; quoted parts are skipped whole. A '<' anywhere, or a '>'
    // or a single quote inside the markup, makes the text leave the shape: the nesting check and
    // libplist then could see different ends.
    bool skipMarkupPast(char terminator, bool refuseBracket) {
        while (position_ < end_) {
            char c = *position_++;
            if (c == '"') {
                const char* close = static_cast<const char*>(
                    std::memchr(position_, '"', static_cast<std::size_t>(end_ - position_)));
                if (close == nullptr)
                    return false;
                for (const char* inside = position_; inside < close; ++inside)
                    if (*inside == '<' || *inside == '>')
                        return false;
                position_ = close + 1;
            } else if (c == '<' || c == '\'' || (refuseBracket && c == '[')) {
                return false;
            } else if (c == terminator) {
                return true;
            }
        }
        return false;
    }

    // Up to and including the <plist> start tag: an optional <?xml ...?> declaration and an
    // optional doctype without internal subset, in that order.
    bool readProlog() {
        skipSpace();
        if (consume("<?xml")) {
            if (position_ >= end_ || !isSpace(*position_))
                return false;
            while (true) {
                if (!skipMarkupPast('?', false))
                    return false;
                if (position_ < end_ && *position_ == '>') {
                    ++position_;
                    break;
                }
            }
            skipSpace();
        }
        if (consume("<!DOCTYPE")) {
            if (position_ >= end_ || !isSpace(*position_) || !skipMarkupPast('>', true))
                return false;
            skipSpace();
        }
        if (!consume("<plist"))
            return false;
        if (position_ < end_ && *position_ == '>') {
            ++position_;
            return true;
        }
        if (position_ >= end_ || !isSpace(*position_) || !skipMarkupPast('>', true))
            return false;
        return position_[-2] != '/'; // <plist/> holds nothing
    }

    // The text up to the next '<', which must start `closing`; the five predefined entities are
    // replaced.
    bool readText(std::string_view closing, std::string& text) {
        const char* start = position_;
        const char* stop = static_cast<const char*>(
            std::memchr(start, '<', static_cast<std::size_t>(end_ - start)));
        if (stop == nullptr)
            return false;
        position_ = stop;
        if (!consume(closing))
            return false;
        const char* ampersand = static_cast<const char*>(
            std::memchr(start, '&', static_cast<std::size_t>(stop - start)));
        if (ampersand == nullptr) {
            text.assign(start, stop);
            return true;
        }
        text.assign(start, ampersand);
        for (const char* at = ampersand; at < stop;) {
            if (*at != '&') {
                text += *at++;
                continue;
            }
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [entity, character] : kEntities) {
                if (static_cast<std::size_t>(stop - at) >= entity.size() &&
                    std::memcmp(at, entity.data(), entity.size()) == 0) {
                    text += character;
                    at += entity.size();
                    known = true;
                    break;
                }
            }
            if (!known)
                return false;
        }
        return true;
    }

    // A plain decimal integer: an optional '-', no leading zero, at most 18 digits.
    bool readInteger(std::int64_t& value) {
        const char* start = position_;
        const char* digits = start;
        if (digits < end_ && *digits == '-')
            ++digits;
        const char* after = digits;
        while (after < end_ && *after >= '0' && *after <= '9')
            ++after;
        const std::size_t count = static_cast<std::size_t>(after - digits);
        if (count == 0 || count > 18 || (*digits == '0' && (count > 1 || digits != start)))
            return false;
        std::int64_t number = 0;
        for (const char* digit = digits; digit < after; ++digit)
            number = number * 10 + (*digit - '0');
        value = digits != start ? -number : number;
        position_ = after;
        return consume("</integer>");
    }

    // A decimal real without blanks; what from_chars reads exactly as the C library's atof does.
    bool readReal(double& value) {
        const char* start = position_;
        const char* after = start;
        while (after < end_ && ((*after >= '0' && *after <= '9') || *after == '.' ||
                                *after == 'e' || *after == 'E' || *after == '+' || *after == '-'))
            ++after;
        if (after == start || *start == '+')
            return false;
        auto [stop, error] = std::from_chars(start, after, value);
        if (error != std::errc() || stop != after)
            return false;
        position_ = after;
        return consume("</real>");
    }

    bool readData(PropertyListData& data) {
        const char* start = position_;
        const char* stop = static_cast<const char*>(
            std::memchr(start, '<', static_cast<std::size_t>(end_ - start)));
        if (stop == nullptr)
            return false;
        for (const char* at = start; at < stop; ++at) {
            const char c = *at;
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/' || c == '=' || isSpace(c)))
                return false;
        }
        position_ = stop;
        if (!consume("</data>"))
            return false;
        auto decoded =
            base64Decode(std::string_view(start, static_cast<std::size_t>(stop - start)));
        if (!decoded)
            return false;
        data = std::move(*decoded);
        return true;
    }

    // Hands a finished value to the open container, or makes it the root.
    bool place(PropertyListValue&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            done_ = true;
            return true;
        }
        Container& parent = open_.back();
        if (!parent.isDictionary) {
            parent.value.asArray()->push_back(std::move(value));
            return true;
        }
        if (!parent.hasKey)
            return false;
        entries_.back().second = std::move(value);
        parent.hasKey = false;
        return true;
    }

    bool openArray() {
        open_.push_back(Container{PropertyListArray(), false, 0, false});
        return true;
    }

    bool openDictionary() {
        open_.push_back(Container{PropertyListValue(), true, entries_.size(), false});
        return true;
    }

    // The dictionary of the innermost open container from its waiting entries.
    bool closeDictionary() {
        const std::size_t first = open_.back().firstEntry;
        open_.pop_back();
        PropertyListDictionary dictionary;
        dictionary.reserve(entries_.size() - first);
        for (std::size_t i = first; i < entries_.size(); ++i)
            dictionary.set(std::move(entries_[i].first), std::move(entries_[i].second));
        // libplist keeps the last of duplicate keys in the place of the first.
        const bool duplicates = dictionary.size() != entries_.size() - first;
        entries_.resize(first);
        return !duplicates && place(std::move(dictionary));
    }

    // Reads one value with everything inside it.
    bool readValue() {
        std::string text;
        while (!done_) {
            skipSpace();
            if (position_ >= end_ || *position_ != '<')
                return false;
            if (!open_.empty()) {
                Container& top = open_.back();
                if (top.isDictionary) {
                    if (!top.hasKey) {
                        if (consume("</dict>")) {
                            if (!closeDictionary())
                                return false;
                            continue;
                        }
                        // libplist refuses an empty <key/>.
                        entries_.emplace_back();
                        if (!consume("<key>") || !readText("</key>", entries_.back().first))
                            return false;
                        top.hasKey = true;
                        continue;
                    }
                } else if (consume("</array>")) {
                    PropertyListValue finished = std::move(top.value);
                    open_.pop_back();
                    if (!place(std::move(finished)))
                        return false;
                    continue;
                }
            }
            // The value's own depth: the root is 1.
            if (open_.size() + 1 > limits_.maxDepth)
                return false;
            bool read = false;
            switch (position_ + 1 < end_ ? position_[1] : '\0') {
            case 'd':
                if (consume("<dict>"))
                    read = openDictionary();
                else if (consume("<dict/>"))
                    read = place(PropertyListDictionary());
                else if (consume("<data>")) {
                    PropertyListData data;
                    read = readData(data) && place(std::move(data));
                } else if (consume("<data/>"))
                    read = place(PropertyListData());
                break;
            case 'a':
                if (consume("<array>"))
                    read = openArray();
                else if (consume("<array/>"))
                    read = place(PropertyListArray());
                break;
            case 's':
                if (consume("<string>"))
                    read = readText("</string>", text) && place(std::move(text));
                else if (consume("<string/>"))
                    read = place(std::string());
                text = std::string();
                break;
            case 'i': {
                std::int64_t number = 0;
                read = consume("<integer>") && readInteger(number) && place(number);
                break;
            }
            case 'r': {
                double number = 0;
                read = consume("<real>") && readReal(number) && place(number);
                break;
            }
            case 't':
                read = consume("<true/>") && place(true);
                break;
            case 'f':
                read = consume("<false/>") && place(false);
                break;
            default:
                break;
            }
            if (!read)
                return false;
        }
        return true;
    }

    const char* position_;
    const char* end_;
    const PropertyListLimits& limits_;
    std::vector<Container> open_;
    std::vector<PropertyListDictionary::Entry> entries_;
    PropertyListValue root_;
    bool done_ = false;
};

} // namespace

std::optional<PropertyListValue> readCommonXmlPropertyList(std::string_view text,
                                                           const PropertyListLimits& limits) {
    return CommonXmlPropertyListReader(text, limits).read();
}

} // namespace platform
