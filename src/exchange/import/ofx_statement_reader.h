// OfxStatementReader: reads the bytes of one bank statement file (OFX 1 in SGML form, with or
// without closing tags; OFX 2 in XML form; QFX, which is OFX) into plain facts: the statement's
// account id, currency, period, its entries in file order and the bank's balance. It knows
// nothing of the books: OfxFileParser turns the facts into import rows.
//
//   OfxStatement statement = readOfxStatement(bytes);          // throws OfxParseError
//   for (const OfxStatementEntry& entry : statement.entries) ...  // FITID, amount, date, texts
//
// How a file is read. The bytes are normalised (normalizedOfxText): every tag is put on a line of
// its own and the file's own line breaks and tabs are dropped, so that one scanner serves both
// forms. The normalising is done piece by piece as the scanner goes on, and only the part of the
// normalised text the scanner has still to look at is kept: beside the entries read, the reader
// holds a few pieces of 64 KiB whatever the file's size (readOfxStatementFile does not hold the
// file either). A word is a tag ("<STMTTRN>", "</STMTTRN>"); a tag's value is the text of the line
// after it, runs of blanks read as one blank, trimmed. Closing tags are read like other words and
// only matter where the reader waits for one; unknown elements are passed over.
//
// Rules a reader of this file should know (each is pinned by a test):
//  1. Tags are compared exactly: a lower-case tag is not recognised.
//  2. The search for the next tag gives up after 1,000 bytes of the normalised text, so a header
//     of more than 1,000 bytes before the first "<" (line breaks do not count) fails.
//  3. The first status code ("<CODE>") must be "0"; "<CURDEF>", "<ACCTID>", "<DTSTART>",
//     "<DTEND>" (before the first entry), "</BANKTRANLIST>" and "</OFX>" must be there. An
//     investment statement has no bank transaction list and fails.
//  4. Of a file with several statements only the first one's entries and balances are read (the
//     statements are counted in `statementCount`): the balance scan stops taking balances at the
//     end of the first statement ("</STMTRS>", "</CCSTMTRS>" or the start of another), and goes on
//     to "</OFX>". Of the first statement's balances the last of a kind wins and an available
//     balance ("<AVAILBAL>") wins over a ledger balance ("<LEDGERBAL>").
//  5. Text that is valid UTF-8 stays as it is; a run of bytes that is not is decoded with the
//     declared character set (the SGML header's CHARSET, the XML declaration's encoding; ISO-8859-1
//     when it says so, Windows-1252 otherwise). FITID and ACCTID leave such runs out, as earlier
//     versions read them: they are part of the keys stored in books.
//  6. "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric character references are decoded in
//     FITID, NAME, MEMO, SIC, PAYEEID and CHECKNUM (as the OFX client kit reads them, so that a
//     download and a file give an entry the same key), never in ACCTID. An entry whose FITID
//     differs so from the text earlier versions kept has that text in `writtenFITID`: the import
//     still finds an entry it stored under it. No value keeps a C0 control character but tab.
//  7. An entry's date is its DTPOSTED, else its DTAVAIL. Dates are local dates (a bracketed zone
//     is ignored); a text that does not read as a whole but starts with 14 digits reads as that
//     date and time (a time skipped by the change to summer time as the end of the gap), else one
//     that starts with 8 digits as that day. An entry without a readable date is left out and
//     counted in `entriesWithoutDate`.
//  8. An element without text ("<MEMO></MEMO>", an SGML aggregate) has the empty value; the next
//     tag is never taken for a value.
//  9. No recursion, no entity expansion beyond the five names and character references, no DTD:
//     the work is linear in the file's size, which the caller bounds (kMaximumOfxFileBytes).
#pragma once

#include "platform/foundation/date.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class OfxDateReader;

// The largest statement file read (64 MiB: about 250,000 entries).
inline constexpr std::size_t kMaximumOfxFileBytes = 64u << 20;

// A statement file that cannot be read; the message says what was wrong and where.
class OfxParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One "<STMTTRN>" of the statement, its texts decoded as told above.
struct OfxStatementEntry {
    std::string TRTYPE;
    std::string FITID;
    // The FITID as earlier versions read it (entities kept), when that differs; else empty.
    std::string writtenFITID;
    std::string SIC;
    std::string PAYEEID;
    std::string NAME;
    std::string MEMO;
    std::string CHECKNUM;
    // The TRNAMT as the file writes it, and the number it gives (0 without one).
    std::string amountText;
    double amount = 0;
    platform::Date date;
    // For an entry without a FITID, the text `date` was read from (the DTPOSTED, else the
    // DTAVAIL): it identifies the entry whatever the device's zone.
    std::string dateText;
};

// The entries of a statement in file order, kept in parts of kPartEntries (the last one may hold
// fewer): the import lets each part go once its entries are rows (takeFirstPart), so that the
// entries and the rows never both take their whole memory, and no part is ever copied.
class OfxStatementEntries {
public:
    static constexpr std::size_t kPartEntries = 1024;

    template <typename Entry, typename Entries> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OfxStatementEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        Iterator() = default;
        Iterator(Entries* entries, std::size_t at) : entries_(entries), at_(at) {}
        reference operator*() const { return (*entries_)[at_]; }
        pointer operator->() const { return &(*entries_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++at_;
            return was;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        Entries* entries_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = Iterator<OfxStatementEntry, OfxStatementEntries>;
    using const_iterator = Iterator<const OfxStatementEntry, const OfxStatementEntries>;

    // Room for `count` entries: each part is made at the size it will have, the last one included.
    void reserve(std::size_t count);
    void push_back(OfxStatementEntry entry);
    // Takes the first part out (empty when there is none); the entries left are numbered from 0.
    std::vector<OfxStatementEntry> takeFirstPart();
    void clear();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    OfxStatementEntry& operator[](std::size_t index) {
        return parts_[index / kPartEntries][index % kPartEntries];
    }
    const OfxStatementEntry& operator[](std::size_t index) const {
        return parts_[index / kPartEntries][index % kPartEntries];
    }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    // Every part but the last holds kPartEntries entries.
    std::vector<std::vector<OfxStatementEntry>> parts_;
    std::size_t size_ = 0;
    // The entries reserve() made room for, those taken out of the list included.
    std::size_t room_ = 0;
    std::size_t taken_ = 0;
};

enum class OfxBalanceKind { none, available, ledger };

struct OfxStatement {
    // True for the SGML form (the file's first tag is "<OFX>").
    bool sgmlForm = false;
    std::string currencyKey;
    std::string accountId;
    std::optional<platform::Date> dateStart;
    std::optional<platform::Date> dateEnd;
    // The dated entries of the first statement, in file order.
    OfxStatementEntries entries;
    // Entries left out for want of a readable date.
    int entriesWithoutDate = 0;
    // Statements in the file ("<STMTRS>" and "<CCSTMTRS>"); only the first one's entries are read.
    int statementCount = 0;
    double balanceSum = 0;
    std::optional<platform::Date> balanceDate;
    // Which balance `balanceSum` is: the card rule of the import and the download read it.
    OfxBalanceKind balanceKind = OfxBalanceKind::none;
};

// The normalised text of a statement file: each tag on its own line between LF CR LF, the file's
// line breaks and tabs removed, blanks before a tag, before ">" and at the end removed, and any
// other run of blanks written as two blanks.
std::string normalizedOfxText(std::string_view fileBytes);

// The text with the five named entities and numeric character references decoded (rule 6);
// anything else that starts with "&" stays as it is.
std::string decodedOfxEntities(std::string text);

// The text without C0 control characters other than tab (a NUL or ESC of a bank's text never
// reaches the books); blanks the removal brings together become one, and none stays at the ends.
std::string withoutControlCharacters(std::string text);

// A statement file that cannot be read from the disk: "cannot read '<path>': <the system's
// reason>".
class OfxFileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a statement from the file's bytes; throws OfxParseError when it cannot be read.
OfxStatement readOfxStatement(std::string_view fileBytes);
// The same from the file at `path`, read in pieces (twice: a first pass counts the entries);
// throws OfxFileReadError when the file cannot be read and OfxParseError as above.
OfxStatement readOfxStatementFile(const std::string& path);

// The date of a statement date text (rule 7), or none.
std::optional<platform::Date> ofxStatementDate(std::string_view text);
// The same with a reader in the device's zone that the caller keeps for many texts.
std::optional<platform::Date> ofxStatementDate(std::string_view text, OfxDateReader& reader);

} // namespace ledrix
