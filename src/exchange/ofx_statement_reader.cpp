/*
 * Turns the bytes of an OFX statement file, in its SGML or XML form, into an OfxStatement.
 * readOfxStatement checks the size, has normalizedOfxText put every tag on a line of its own, and
 * lets StatementReading walk the result once from front to back. All its steps share the one
 * cursor inside WordScanner, so they must run in file order: status code, currency, account,
 * period, entries, balances. A required tag that doesn't come ends the reading with an
 * OfxParseError, while an unreadable date is only recorded as missing.
 */
#include "exchange/ofx_statement_reader.h"

#include "exchange/ofx_transaction_loader.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/utf8_text.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace ledrix {
namespace {

// How far the scanner looks for the next tag, in bytes of the normalised text.
constexpr std::size_t kTagSearchBytes = 1000;

// Compares with the ASCII blanks directly: bytes above 0x7F, negative where char is signed, are
// simply not blanks, and the locale plays no part.
bool isOfxWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class DeclaredCharset { windows1252, latin1 };

// The character set a statement declares: the SGML header's CHARSET line or the XML declaration's
// encoding. Text that is not UTF-8 is decoded with it; USASCII, NONE, an unknown name or none at
// all mean Windows-1252, the set such files are written in.
DeclaredCharset declaredCharset(std::string_view bytes) {
    std::string head(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    // Cuts the head off before the statement body, so that a memo containing "CHARSET:" can't pass
    // for a declaration. An opening "<?OFX" has a question mark after the bracket and isn't
    // matched here.
    const std::size_t body = head.find("<OFX");
    if (body != std::string::npos)
        head.resize(body);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    std::string name;
    // The SGML line wins over the XML attribute. A header line such as "ENCODING:USASCII" has a
    // colon, not an equals sign, and so never reaches the second branch.
    if (std::size_t at = head.find("CHARSET:"); at != std::string::npos) {
        for (at += 8; at < head.size() && !isOfxWhiteSpace(head[at]) && head[at] != '<'; ++at)
            name += head[at];
    } else if (std::size_t at = head.find("ENCODING="); at != std::string::npos) {
        // For encoding="ISO-8859-1"?> the quotes are dropped and the question mark ends the name,
        // which leaves ISO-8859-1.
        for (at += 9; at < head.size() && !isOfxWhiteSpace(head[at]) && head[at] != '?'; ++at)
            if (head[at] != '"' && head[at] != '\'')
                name += head[at];
    }
    if (name.find("8859-1") != std::string::npos || name == "LATIN1" || name == "LATIN-1")
        return DeclaredCharset::latin1;
    return DeclaredCharset::windows1252;
}

// ICU converts the bytes to UTF-16 and from there to UTF-8. The choice of code page matters for
// 0x80 to 0x9F: 0x80 is the euro sign in Windows-1252 but a control character in ISO-8859-1.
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

// A forward-only cursor over the normalised text. The tags it hands out are views into that text,
// brackets included, so the text must outlive the scanner and every view taken from it.
class WordScanner {
public:
    WordScanner(std::string_view text, DeclaredCharset charset) : text_(text), charset_(charset) {}

    // The next tag, or none when no "<" comes within kTagSearchBytes or the text ends in a tag.
    std::optional<std::string_view> nextWord() {
        // Only the search for "<" is bounded; the closing ">" may be any distance away. Text that
        // nobody read through value() counts towards the bound as well.
        const std::size_t limit = std::min(text_.size(), at_ + kTagSearchBytes);
        const std::size_t open = text_.substr(0, limit).find('<', at_);
        if (open == std::string_view::npos) {
            at_ = limit;
            return std::nullopt;
        }
        const std::size_t close = text_.find('>', open);
        if (close == std::string_view::npos) {
            at_ = text_.size();
            return std::nullopt;
        }
        at_ = close + 1;
        last_ = text_.substr(open, close - open + 1);
        // Counts bank and credit card statements as their tags go by, so the number is complete
        // only once the scanner has reached the end of the file.
        if (last_ == "<STMTRS>" || last_ == "<CCSTMTRS>")
            ++statements_;
        return last_;
    }

    std::string_view lastWord() const { return last_; }
    // How often the tag occurs in the rest of the text (an upper bound of what is to come).
    std::size_t countAhead(std::string_view tag) const {
        std::size_t count = 0;
        for (std::size_t at = text_.find(tag, at_); at != std::string_view::npos;
             at = text_.find(tag, at + tag.size()))
            ++count;
        return count;
    }
    int statements() const { return statements_; }

    // The value after the last word: the runs of the line that follows it, joined by one blank.
    std::string value(ValueKind kind) {
        while (at_ < text_.size() && isOfxWhiteSpace(text_[at_]))
            ++at_;
        std::string out;
        // An element without text: its value is empty and the next tag stays to be read.
        if (at_ >= text_.size() || text_[at_] == '<')
            return out;
        while (true) {
            const std::size_t start = at_;
            while (at_ < text_.size() && !isOfxWhiteSpace(text_[at_]))
                ++at_;
            appendRun(out, text_.substr(start, at_ - start), kind);
            if (at_ >= text_.size() || text_[at_] == '\n' || text_[at_] == '\r')
                break;
            while (at_ < text_.size() && isOfxWhiteSpace(text_[at_]) && text_[at_] != '\n' &&
                   text_[at_] != '\r')
                ++at_;
            if (at_ >= text_.size() || text_[at_] == '\n' || text_[at_] == '\r' ||
                text_[at_] == '<')
                break;
        }
        // Entities are decoded last, when the end of the value is already settled: a decoded "<"
        // is plain text and can't be taken for a tag. Key parts keep their entities as written, so
        // "A&amp;1" stays "A&amp;1".
        return kind == ValueKind::text ? decodedOfxEntities(std::move(out)) : out;
    }

private:
    // Validity is judged run by run, so one value may mix UTF-8 words with words in the declared
    // set. In a text field "Caf" followed by the byte 0xE9 becomes "Café". In a key part such a
    // run vanishes together with its blank: "A", the lone byte 0xE9 and "B" give "A B".
    void appendRun(std::string& out, std::string_view run, ValueKind kind) const {
        if (run.empty())
            return;
        if (utf8::isValid(run)) {
            if (!out.empty())
                out += ' ';
            out.append(run);
        } else if (kind == ValueKind::text) {
            if (!out.empty())
                out += ' ';
            out += decodedRun(run, charset_);
        }
    }

    std::string_view text_;
    DeclaredCharset charset_;
    std::size_t at_ = 0;
    std::string_view last_;
    int statements_ = 0;
};

// Reads one file and is then used up, because its scanner can't go back. The text passed in must
// stay alive until read() returns.
class StatementReading {
public:
    StatementReading(std::string_view normalized, DeclaredCharset charset)
        : words_(normalized, charset) {}

    OfxStatement read() {
        OfxStatement statement;
        const std::optional<std::string_view> first = words_.nextWord();
        if (!first)
            fail("it has no tag in its first 1,000 bytes");
        // An XML declaration is itself the first tag, so a file that opens with one gets false
        // here.
        statement.sgmlForm = *first == "<OFX>";

        // The first status code in the file is the sign-on's. An empty value is not "0" either and
        // is refused.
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

        // Entries come from the first transaction list only. readBalances then runs on to "</OFX>"
        // and passes any further statement on the way, which is why the count is taken after it.
        // The minimum of 1 covers a file with neither statement tag.
        readEntries(statement);
        readBalances(statement);
        statement.statementCount = std::max(1, words_.statements());
        return statement;
    }

private:
    [[noreturn]] static void fail(const std::string& what) {
        throw OfxParseError("cannot read the statement file: " + what);
    }

    // The awaited tag serves only the error message; the word returned may be any tag.
    std::string_view nextWordOrFail(std::string_view awaited) {
        std::optional<std::string_view> word = words_.nextWord();
        if (!word)
            fail("it ends before \"" + std::string(awaited) + "\"");
        return *word;
    }

    // Leaves the cursor just behind the tag, where value() expects it. The comparison is exact,
    // brackets and capitals included.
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
        // One allocation for the whole list; entries that turn out to have no date merely leave
        // room unused.
        statement.entries.reserve(words_.countAhead("<STMTTRN>"));
        while (true) {
            // The closing tag is required, and tags outside an entry are passed over. Undated
            // entries are counted instead of stored, so the caller can tell how many were left
            // out.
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
        // Both dates are kept until the entry ends because their order in the file is free and the
        // posting date has to win. With an empty "<DTPOSTED>" and "<DTAVAIL>20240105" the entry is
        // dated 5 January 2024.
        std::optional<platform::Date> posted, available;
        while (true) {
            const std::string_view word = nextWordOrFail("</STMTTRN>");
            if (word == "</STMTTRN>")
                break;
            if (word == "<TRNTYPE>")
                entry.TRTYPE = words_.value(ValueKind::keyPart);
            else if (word == "<DTPOSTED>") {
                if (auto read = date(words_.value(ValueKind::keyPart)))
                    posted = read;
            } else if (word == "<DTAVAIL>") {
                if (auto read = date(words_.value(ValueKind::keyPart)))
                    available = read;
            } else if (word == "<TRNAMT>") {
                // The text is stored next to the number, so the amount as the bank wrote it
                // remains available after the conversion.
                entry.amountText = words_.value(ValueKind::keyPart);
                entry.amount = doubleValueOfx(entry.amountText);
            } else if (word == "<FITID>")
                entry.FITID = words_.value(ValueKind::keyPart);
            else if (word == "<SIC>")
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
        if (posted)
            entry.date = *posted;
        else if (available)
            entry.date = *available;
        else
            return false;
        return true;
    }

    void readBalances(OfxStatement& statement) {
        // An available balance beats a ledger balance in either order. Ledger 100 followed by
        // available 80 ends as 80, since the later one overwrites; after available 80 a ledger 100
        // is skipped. Without either tag the balance fields keep their initial values.
        bool availableSeen = false;
        while (true) {
            const std::string_view word = nextWordOrFail("</OFX>");
            if (word == "</OFX>")
                return;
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

    // Statements repeat their date texts (one day, or one day at midnight, for many entries);
    // reading a date text is the reader's dearest step, so each distinct text is read once.
    std::optional<platform::Date> date(const std::string& text) {
        auto found = dates_.find(text);
        // Failed readings are stored too, so an unreadable text that repeats is also tried just
        // once.
        if (found == dates_.end())
            found = dates_.emplace(text, ofxStatementDate(text)).first;
        return found->second;
    }

    WordScanner words_;
    std::unordered_map<std::string, std::optional<platform::Date>> dates_;
};

} // namespace

// Works in a single pass and never looks at its own output again: "&amp;lt;" becomes "&lt;", not
// "<". Whatever isn't a known entity stays in the text unchanged.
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
        // A semicolon further off belongs to the sentence, not to an entity. The longest
        // hexadecimal form, "&#x10FFFF;", has its semicolon 9 places after the ampersand and fits.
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
            // "#233" is built up as 2, 23, 233 and "#xE9" as 14, 233; both give é. A lone "#x" has
            // no digits and is not decoded.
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
                // Tested after every digit, not at the end: the value stays small enough that the
                // next multiplication by 16 can't overflow 32 bits, however many leading zeros or
                // digits follow.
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
            // Copies just the ampersand and goes on behind it, so in "A & B; C" nothing is lost
            // and a real entity further on is still found.
            out += text[at++];
            continue;
        }
        utf8::append(out, *decoded);
        at = semicolon + 1;
    }
    return out;
}

// Gives the scanner a text in which line breaks stand only around tags. The file's own tabs and
// line breaks are dropped, so a value broken over two lines as "AB" and "CD" reads "ABCD". A
// series of blanks before a character becomes exactly two, and blanks before a tag or a line break
// disappear.
std::string normalizedOfxText(std::string_view fileBytes) {
    std::string out;
    out.reserve(fileBytes.size() + fileBytes.size() / 4);
    bool insideTag = false;
    bool spacePending = false;
    for (const char c : fileBytes) {
        switch (c) {
        case '<':
            out += "\n\r\n<";
            insideTag = true;
            spacePending = false;
            break;
        case '>':
            spacePending = false;
            out += '>';
            // A ">" inside a value closes no tag and gets no line break, which would otherwise cut
            // the value short.
            if (insideTag) {
                out += "\n\r\n";
                insideTag = false;
            }
            break;
        case '\t':
        case '\n':
        case '\r':
            spacePending = false;
            break;
        case ' ':
            spacePending = true;
            break;
        default:
            if (spacePending)
                out += "  ";
            out += c;
            spacePending = false;
        }
    }
    return out;
}

std::optional<platform::Date> ofxStatementDate(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    if (auto date = DateWithString::parseOfxDate(text))
        return date;
    // Banks send "YYYYMMDDHHMM" and other lengths the full reading does not know: their day is
    // still the first eight digits.
    if (text.size() > 8 &&
        std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return DateWithString::parseOfxDate(text.substr(0, 8));
    return std::nullopt;
}

OfxStatement readOfxStatement(std::string_view fileBytes) {
    // Checked before normalising, which makes a larger copy of the whole file.
    if (fileBytes.size() > kMaximumOfxFileBytes)
        throw OfxParseError("cannot read the statement file: it is larger than 64 MiB");
    // A named variable, because the reader holds views into it. The character set is looked up in
    // the original bytes: without its line breaks "CHARSET:LATIN1" would run into the next header
    // line and no longer be recognised.
    const std::string normalized = normalizedOfxText(fileBytes);
    return StatementReading(normalized, declaredCharset(fileBytes)).read();
}

} // namespace ledrix
