#include "exchange/import/ofx_statement_reader.h"

#include "exchange/import/ofx_transaction_loader.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/ofx_date_text.h"
#include "logic/rules/utf8_text.h"

#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

namespace ledrix {
namespace {

// How far the scanner looks for the next tag, in bytes of the normalised text.
constexpr std::size_t kTagSearchBytes = 1000;
// The file is normalised in pieces of this many bytes; the normalised text is kept from the
// scanner's place on, so the reader holds about two pieces of it whatever the file's size.
constexpr std::size_t kStatementPieceBytes = 64 * 1024;
// A word is kept up to this many bytes. Every tag the reader compares with is shorter, and a
// longer word has no ">" in its first bytes, so it still equals none of them.
constexpr std::size_t kKeptWordBytes = 64;
constexpr std::string_view kEntryTag = "<STMTTRN>";

bool isOfxWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class DeclaredCharset { windows1252, latin1 };

// The character set a statement declares: the SGML header's CHARSET line or the XML declaration's
// encoding. Text that is not UTF-8 is decoded with it; USASCII, NONE, an unknown name or none at
// all mean Windows-1252, the set such files are written in.
DeclaredCharset declaredCharset(std::string_view bytes) {
    std::string head(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    const std::size_t body = head.find("<OFX");
    if (body != std::string::npos)
        head.resize(body);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    std::string name;
    if (std::size_t at = head.find("CHARSET:"); at != std::string::npos) {
        for (at += 8; at < head.size() && !isOfxWhiteSpace(head[at]) && head[at] != '<'; ++at)
            name += head[at];
    } else if (std::size_t at = head.find("ENCODING="); at != std::string::npos) {
        for (at += 9; at < head.size() && !isOfxWhiteSpace(head[at]) && head[at] != '?'; ++at)
            if (head[at] != '"' && head[at] != '\'')
                name += head[at];
    }
    if (name.find("8859-1") != std::string::npos || name == "LATIN1" || name == "LATIN-1")
        return DeclaredCharset::latin1;
    return DeclaredCharset::windows1252;
}

std::string decodedRun(std::string_view run, DeclaredCharset charset) {
    const char* codepage = charset == DeclaredCharset::latin1 ? "ISO-8859-1" : "windows-1252";
    icu::UnicodeString text(run.data(), static_cast<std::int32_t>(run.size()), codepage);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// How a value's bytes become text: a key part keeps valid UTF-8 runs only (rule 5), a text field
// also decodes the other runs and the entities (rules 5 and 6).
enum class ValueKind { keyPart, text };

// The normaliser (normalizedOfxText) as a state machine, so that a file can be normalised piece
// by piece with the same result as in one go.
class OfxTextNormaliser {
public:
    void append(std::string& out, std::string_view bytes) {
        static constexpr std::array<bool, 256> kSpecial = [] {
            std::array<bool, 256> special{};
            for (const unsigned char c : {'<', '>', '\t', '\n', '\r', ' '})
                special[c] = true;
            return special;
        }();
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t plain = at;
            while (plain < bytes.size() && !kSpecial[static_cast<unsigned char>(bytes[plain])])
                ++plain;
            if (plain > at) {
                if (spacePending_)
                    out += "  ";
                out.append(bytes.data() + at, plain - at);
                spacePending_ = false;
                at = plain;
                continue;
            }
            switch (bytes[at++]) {
            case '<':
                out += "\n\r\n<";
                insideTag_ = true;
                spacePending_ = false;
                break;
            case '>':
                spacePending_ = false;
                out += '>';
                if (insideTag_) {
                    out += "\n\r\n";
                    insideTag_ = false;
                }
                break;
            case ' ':
                spacePending_ = true;
                break;
            default: // tab and line breaks
                spacePending_ = false;
            }
        }
    }

private:
    bool insideTag_ = false;
    bool spacePending_ = false;
};

// The normalised text of a file whose bytes arrive in pieces (the next one on each call, an empty
// one at the end). Positions are counted from the start of the whole text; the part before the
// scanner's place is let go once it is large.
class NormalisedStatementText {
public:
    using NextPiece = std::function<std::string_view()>;

    explicit NormalisedStatementText(NextPiece next) : next_(std::move(next)) {}

    // The end of the text normalised so far.
    std::size_t end() const { return base_ + text_.size(); }
    // Normalises pieces until the text reaches `position`; false when the file ends before.
    bool reach(std::size_t position) {
        while (end() < position) {
            if (ended_)
                return false;
            const std::string_view piece = next_();
            if (piece.empty())
                ended_ = true;
            else
                normaliser_.append(text_, piece);
        }
        return true;
    }
    // The text from `position` to the end normalised so far, after normalising a further piece
    // when none is left; empty at the end of the text.
    std::string_view restFrom(std::size_t position) {
        if (position >= end() && !reach(position + 1))
            return {};
        return std::string_view(text_).substr(position - base_);
    }
    // The bytes from `position` to end() (position >= the last place let go).
    const char* data(std::size_t position) const { return text_.data() + (position - base_); }
    // The text before `position` will not be looked at again.
    void letGoBefore(std::size_t position) {
        const std::size_t done = position - base_;
        if (done >= kStatementPieceBytes && done * 2 >= text_.size()) {
            text_.erase(0, done);
            base_ = position;
        }
    }

private:
    NextPiece next_;
    OfxTextNormaliser normaliser_;
    std::string text_;
    std::size_t base_ = 0;
    bool ended_ = false;
};

class WordScanner {
public:
    WordScanner(NormalisedStatementText& text, DeclaredCharset charset)
        : text_(text), charset_(charset) {
        word_.reserve(kKeptWordBytes);
    }

    // The next tag, or none when no "<" comes within kTagSearchBytes or the text ends in a tag.
    // The word stays valid until the next call.
    std::optional<std::string_view> nextWord() {
        text_.reach(at_ + kTagSearchBytes);
        const std::size_t limit = std::min(text_.end(), at_ + kTagSearchBytes);
        const char* from = text_.data(at_);
        const void* open = limit > at_ ? std::memchr(from, '<', limit - at_) : nullptr;
        if (!open) {
            at_ = limit;
            return std::nullopt;
        }
        std::size_t position =
            at_ + static_cast<std::size_t>(static_cast<const char*>(open) - from);
        word_.clear();
        while (true) {
            if (position >= text_.end() && !text_.reach(position + 1)) {
                at_ = text_.end();
                return std::nullopt;
            }
            const char* bytes = text_.data(position);
            const std::size_t available = text_.end() - position;
            const void* close = std::memchr(bytes, '>', available);
            const std::size_t taken =
                close ? static_cast<std::size_t>(static_cast<const char*>(close) - bytes) + 1
                      : available;
            if (word_.size() < kKeptWordBytes)
                word_.append(bytes, std::min(taken, kKeptWordBytes - word_.size()));
            position += taken;
            text_.letGoBefore(position);
            if (close)
                break;
        }
        at_ = position;
        if (word_ == "<STMTRS>" || word_ == "<CCSTMTRS>")
            ++statements_;
        return std::string_view(word_);
    }

    int statements() const { return statements_; }

    // The value after the last word: the runs of the line that follows it, joined by one blank.
    std::string value(ValueKind kind) {
        int c = skipWhile(isOfxWhiteSpace);
        // An element without text: its value is empty and the next tag stays to be read.
        if (c < 0 || c == '<')
            return {};
        value_.clear();
        while (true) {
            run_.clear();
            c = takeRun();
            appendRun(value_, run_, kind);
            if (c < 0 || c == '\n' || c == '\r')
                break;
            c = skipWhile(isBlankInLine);
            if (c < 0 || c == '\n' || c == '\r' || c == '<')
                break;
        }
        text_.letGoBefore(at_);
        // The value gets a text of its own size: the entry's row keeps it for the whole import,
        // and a text grown word by word would hold up to twice the room it needs.
        std::string out(value_);
        if (kind == ValueKind::text)
            out = decodedOfxEntities(std::move(out));
        return withoutControlCharacters(std::move(out));
    }

private:
    static bool isBlankInLine(char c) { return c != '\n' && c != '\r' && isOfxWhiteSpace(c); }

    // Moves past the bytes that `skipped` accepts; the byte it stops at, or -1 at the end.
    template <typename Accepts> int skipWhile(Accepts skipped) {
        while (true) {
            const std::string_view rest = text_.restFrom(at_);
            if (rest.empty())
                return -1;
            std::size_t taken = 0;
            while (taken < rest.size() && skipped(rest[taken]))
                ++taken;
            at_ += taken;
            if (taken < rest.size())
                return static_cast<unsigned char>(rest[taken]);
        }
    }

    // Reads a run of bytes up to a blank or line break into run_; the byte it stops at, or -1.
    int takeRun() {
        while (true) {
            const std::string_view rest = text_.restFrom(at_);
            if (rest.empty())
                return -1;
            std::size_t taken = 0;
            while (taken < rest.size() && !isOfxWhiteSpace(rest[taken]))
                ++taken;
            run_.append(rest.data(), taken);
            at_ += taken;
            if (taken < rest.size())
                return static_cast<unsigned char>(rest[taken]);
        }
    }

    static bool isAscii(std::string_view run) {
        return std::all_of(run.begin(), run.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    void appendRun(std::string& out, std::string_view run, ValueKind kind) const {
        if (run.empty())
            return;
        if (isAscii(run) || utf8::isValid(run)) {
            if (!out.empty())
                out += ' ';
            out.append(run);
        } else if (kind == ValueKind::text) {
            if (!out.empty())
                out += ' ';
            out += decodedRun(run, charset_);
        }
    }

    NormalisedStatementText& text_;
    DeclaredCharset charset_;
    std::size_t at_ = 0;
    std::string word_;
    std::string run_;
    std::string value_;
    int statements_ = 0;
};

// How often "<STMTTRN>" occurs in the pieces handed to it, matches across their borders
// included: the room to make for the entries. It counts the raw bytes, which differ from the
// normalised text only where a file breaks a tag over lines, and only the room depends on it.
class EntryTagCounter {
public:
    void add(std::string_view piece) {
        // A match that starts in the carried tail ends in this piece, within its first bytes.
        std::string border = tail_;
        border.append(piece.substr(0, std::min(piece.size(), kEntryTag.size() - 1)));
        total_ += occurrences(border) + occurrences(piece);
        tail_.append(piece.substr(piece.size() - std::min(piece.size(), kEntryTag.size() - 1)));
        if (tail_.size() > kEntryTag.size() - 1)
            tail_.erase(0, tail_.size() - (kEntryTag.size() - 1));
    }
    std::size_t total() const { return total_; }

private:
    static std::size_t occurrences(std::string_view text) {
        std::size_t found = 0;
        for (std::size_t at = text.find(kEntryTag); at != std::string_view::npos;
             at = text.find(kEntryTag, at + kEntryTag.size()))
            ++found;
        return found;
    }
    std::string tail_;
    std::size_t total_ = 0;
};

class StatementReading {
public:
    StatementReading(NormalisedStatementText& text, DeclaredCharset charset, std::size_t entryRoom)
        : words_(text, charset), entryRoom_(entryRoom) {}

    OfxStatement read() {
        OfxStatement statement;
        const std::optional<std::string_view> first = words_.nextWord();
        if (!first)
            fail("it has no tag in its first 1,000 bytes");
        statement.sgmlForm = *first == "<OFX>";

        skipTo("<CODE>");
        if (const std::string code = words_.value(ValueKind::keyPart); code != "0")
            fail("the sign-on status code is \"" + code + "\", not 0");
        skipTo("<CURDEF>");
        statement.currencyKey = words_.value(ValueKind::keyPart);
        skipTo("<ACCTID>");
        statement.accountId = words_.value(ValueKind::keyPart);

        // The statement period. A period written after the entries would make the steps below pass
        // over every entry and report an empty statement: such a file is refused.
        std::string_view word = skipToPeriodTag("<DTSTART>");
        if (word == "<BANKTRANLIST>")
            word = periodWord();
        statement.dateStart = date(words_.value(ValueKind::keyPart));
        if (word != "<BANKTRANLIST>") {
            word = skipToPeriodTag("<DTEND>");
            if (word == "<BANKTRANLIST>")
                periodWord();
            statement.dateEnd = date(words_.value(ValueKind::keyPart));
        }

        readEntries(statement);
        readBalances(statement);
        statement.statementCount = std::max(1, words_.statements());
        return statement;
    }

private:
    [[noreturn]] static void fail(const std::string& what) {
        throw OfxParseError("cannot read the statement file: " + what);
    }

    std::string_view nextWordOrFail(std::string_view awaited) {
        std::optional<std::string_view> word = words_.nextWord();
        if (!word)
            fail("it ends before \"" + std::string(awaited) + "\"");
        return *word;
    }

    void skipTo(std::string_view tag) {
        while (nextWordOrFail(tag) != tag) {
        }
    }

    std::string_view periodWord() {
        const std::string_view word = nextWordOrFail("<DTSTART>");
        if (word == "<STMTTRN>")
            fail("its statement period stands after its entries");
        return word;
    }

    // Skips to the period tag or "<BANKTRANLIST>", refusing to pass an entry.
    std::string_view skipToPeriodTag(std::string_view tag) {
        while (true) {
            const std::string_view word = nextWordOrFail(tag);
            if (word == tag || word == "<BANKTRANLIST>")
                return word;
            if (word == "<STMTTRN>")
                fail("its statement period stands after its entries");
        }
    }

    void readEntries(OfxStatement& statement) {
        statement.entries.reserve(entryRoom_);
        while (true) {
            const std::string_view word = nextWordOrFail("</BANKTRANLIST>");
            if (word == "</BANKTRANLIST>")
                return;
            if (word != "<STMTTRN>")
                continue;
            OfxStatementEntry entry;
            if (readEntry(entry))
                statement.entries.push_back(std::move(entry));
            else
                ++statement.entriesWithoutDate;
        }
    }

    // Reads one entry up to its "</STMTTRN>"; false when it has no readable date.
    bool readEntry(OfxStatementEntry& entry) {
        std::optional<platform::Date> posted, available;
        std::string postedText, availableText;
        while (true) {
            const std::string_view word = nextWordOrFail("</STMTTRN>");
            if (word == "</STMTTRN>")
                break;
            if (word == "<TRNTYPE>")
                entry.TRTYPE = words_.value(ValueKind::keyPart);
            else if (word == "<DTPOSTED>") {
                std::string text = words_.value(ValueKind::keyPart);
                if (auto read = date(text)) {
                    posted = read;
                    postedText = std::move(text);
                }
            } else if (word == "<DTAVAIL>") {
                std::string text = words_.value(ValueKind::keyPart);
                if (auto read = date(text)) {
                    available = read;
                    availableText = std::move(text);
                }
            } else if (word == "<TRNAMT>") {
                entry.amountText = words_.value(ValueKind::keyPart);
                entry.amount = doubleValueOfx(entry.amountText);
            } else if (word == "<FITID>") {
                std::string written = words_.value(ValueKind::keyPart);
                entry.FITID = withoutControlCharacters(decodedOfxEntities(written));
                if (entry.FITID != written)
                    entry.writtenFITID = std::move(written);
                else
                    entry.writtenFITID.clear();
            } else if (word == "<SIC>")
                entry.SIC = words_.value(ValueKind::text);
            else if (word == "<PAYEEID>")
                entry.PAYEEID = words_.value(ValueKind::text);
            else if (word == "<NAME>")
                entry.NAME = words_.value(ValueKind::text);
            else if (word == "<MEMO>")
                entry.MEMO = words_.value(ValueKind::text);
            else if (word == "<CHECKNUM>")
                entry.CHECKNUM = words_.value(ValueKind::text);
        }
        if (!posted && !available)
            return false;
        entry.date = posted ? *posted : *available;
        // Only an entry without a FITID is known by its date text.
        if (entry.FITID.empty())
            entry.dateText = std::move(posted ? postedText : availableText);
        return true;
    }

    void readBalances(OfxStatement& statement) {
        bool availableSeen = false;
        // A later statement's balances belong to another account (a card statement after the
        // bank's): only the first statement's count.
        bool firstStatementEnded = false;
        while (true) {
            const std::string_view word = nextWordOrFail("</OFX>");
            if (word == "</OFX>")
                return;
            if (word == "</STMTRS>" || word == "</CCSTMTRS>" || words_.statements() > 1)
                firstStatementEnded = true;
            if (firstStatementEnded)
                continue;
            const bool available = word == "<AVAILBAL>";
            if (!available && !(word == "<LEDGERBAL>" && !availableSeen))
                continue;
            skipTo("<BALAMT>");
            statement.balanceSum = doubleValueOfx(words_.value(ValueKind::keyPart));
            skipTo("<DTASOF>");
            statement.balanceDate = date(words_.value(ValueKind::keyPart));
            statement.balanceKind = available ? OfxBalanceKind::available : OfxBalanceKind::ledger;
            availableSeen = availableSeen || available;
        }
    }

    // The fixed-width forms are read at once; the other texts, which need ICU's patterns or the
    // readings of rule 7, are read once per distinct text.
    std::optional<platform::Date> date(const std::string& text) {
        platform::Date date;
        if (dateReader_.read(std::string_view(text).substr(0, text.find('[')), date) ==
            OfxDateReader::Outcome::date)
            return date;
        auto found = otherDates_.find(text);
        if (found == otherDates_.end())
            found = otherDates_.emplace(text, ofxStatementDate(text, dateReader_)).first;
        return found->second;
    }

    WordScanner words_;
    std::size_t entryRoom_;
    OfxDateReader dateReader_{platform::TimeZone::defaultTimeZone()};
    std::unordered_map<std::string, std::optional<platform::Date>> otherDates_;
};

} // namespace

std::string decodedOfxEntities(std::string text) {
    if (text.find('&') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '&') {
            out += text[at++];
            continue;
        }
        const std::size_t semicolon = text.find(';', at);
        if (semicolon == std::string::npos || semicolon - at > 10) {
            out += text[at++];
            continue;
        }
        const std::string_view name(text.data() + at + 1, semicolon - at - 1);
        std::optional<char32_t> decoded;
        if (name == "amp")
            decoded = U'&';
        else if (name == "lt")
            decoded = U'<';
        else if (name == "gt")
            decoded = U'>';
        else if (name == "quot")
            decoded = U'"';
        else if (name == "apos")
            decoded = U'\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t value = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0) {
                    valid = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                if (value > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
            // No NUL, no surrogates: the text must stay valid UTF-8 without control bytes.
            if (valid && value != 0 && (value < 0xD800 || value > 0xDFFF))
                decoded = static_cast<char32_t>(value);
        }
        if (!decoded) {
            out += text[at++];
            continue;
        }
        utf8::append(out, *decoded);
        at = semicolon + 1;
    }
    return out;
}

std::string withoutControlCharacters(std::string text) {
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isControl(c) || (c == ' ' && (out.empty() || out.back() == ' ')))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string normalizedOfxText(std::string_view fileBytes) {
    std::string out;
    out.reserve(fileBytes.size() + fileBytes.size() / 4);
    OfxTextNormaliser().append(out, fileBytes);
    return out;
}

std::optional<platform::Date> ofxStatementDate(std::string_view text, OfxDateReader& reader) {
    if (text.empty())
        return std::nullopt;
    if (auto date = DateWithString::parseOfxDate(text, reader))
        return date;
    // Banks send texts the full reading does not take: "YYYYMMDDHHMM", a longer fraction of a
    // second, a local time in the hour skipped when summer time starts. Their first 14 digits are
    // still the date and time (a skipped time is read as the end of the gap), else their first 8
    // the day.
    for (const std::size_t digits : {14, 8})
        if (const auto wall = OfxDateReader::leadingDigits(text, digits))
            if (auto date = reader.dateAtOrAfter(*wall))
                return date;
    return std::nullopt;
}

std::optional<platform::Date> ofxStatementDate(std::string_view text) {
    OfxDateReader reader(platform::TimeZone::defaultTimeZone());
    return ofxStatementDate(text, reader);
}

void OfxStatementEntries::reserve(std::size_t count) {
    room_ = count;
    const std::size_t made = size_ + taken_;
    if (count > made)
        parts_.reserve(parts_.size() + (count - made + kPartEntries - 1) / kPartEntries);
}

void OfxStatementEntries::push_back(OfxStatementEntry entry) {
    if (parts_.empty() || parts_.back().size() == kPartEntries) {
        parts_.emplace_back();
        // Without room given, or past it, the part grows as a vector does.
        const std::size_t made = size_ + taken_;
        if (room_ > made)
            parts_.back().reserve(std::min(kPartEntries, room_ - made));
    }
    parts_.back().push_back(std::move(entry));
    ++size_;
}

std::vector<OfxStatementEntry> OfxStatementEntries::takeFirstPart() {
    if (parts_.empty())
        return {};
    std::vector<OfxStatementEntry> part = std::move(parts_.front());
    parts_.erase(parts_.begin());
    size_ -= part.size();
    taken_ += part.size();
    return part;
}

void OfxStatementEntries::clear() {
    std::vector<std::vector<OfxStatementEntry>>().swap(parts_);
    size_ = 0;
    room_ = 0;
    taken_ = 0;
}

OfxStatement readOfxStatement(std::string_view fileBytes) {
    if (fileBytes.size() > kMaximumOfxFileBytes)
        throw OfxParseError("cannot read the statement file: it is larger than 64 MiB");
    EntryTagCounter entries;
    entries.add(fileBytes);
    std::size_t given = 0;
    NormalisedStatementText text([&fileBytes, &given] {
        const std::string_view piece = fileBytes.substr(given, kStatementPieceBytes);
        given += piece.size();
        return piece;
    });
    return StatementReading(text, declaredCharset(fileBytes), entries.total()).read();
}

OfxStatement readOfxStatementFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw OfxFileReadError("cannot read '" + path + "': " + std::strerror(errno));
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    const auto tooLarge = [] {
        return OfxParseError("cannot read the statement file: it is larger than 64 MiB");
    };
    // The size is checked first, and the bytes are counted too in case the file grows.
    if (struct stat status{}; ::fstat(descriptor, &status) == 0 &&
                              static_cast<std::uint64_t>(status.st_size) > kMaximumOfxFileBytes)
        throw tooLarge();
    std::string piece(kStatementPieceBytes, '\0');
    std::size_t read = 0;
    // The next piece of the file from its start, full unless the file ends.
    const auto nextPiece = [&]() -> std::string_view {
        std::size_t filled = 0;
        while (filled < piece.size()) {
            const ssize_t got = ::read(descriptor, piece.data() + filled, piece.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw OfxFileReadError("cannot read '" + path + "': " + std::strerror(errno));
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        read += filled;
        if (read > kMaximumOfxFileBytes)
            throw tooLarge();
        return std::string_view(piece.data(), filled);
    };
    // A first pass counts the entries, so that their list is made once at its size.
    EntryTagCounter entries;
    for (std::string_view part = nextPiece(); !part.empty(); part = nextPiece())
        entries.add(part);
    if (::lseek(descriptor, 0, SEEK_SET) != 0)
        throw OfxFileReadError("cannot read '" + path + "': " + std::strerror(errno));
    read = 0;
    // The header's character set is read from the first piece, which holds the first 4,096 bytes
    // the whole file's reading would look at.
    std::string_view first = nextPiece();
    const DeclaredCharset charset = declaredCharset(first);
    NormalisedStatementText text([&]() {
        if (!first.empty())
            return std::exchange(first, std::string_view());
        return nextPiece();
    });
    return StatementReading(text, charset, entries.total()).read();
}

} // namespace ledrix
