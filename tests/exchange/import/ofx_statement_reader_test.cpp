// The statement reader on its own: the normaliser, the word scanner and values, the statements
// in the forms banks send (fixtures in data/statements) and the files it refuses; amount texts.
#include "exchange/import/ofx_statement_reader.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "logic/rules/date_with_string.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace ledrix {
namespace {

// Reads a fixture as raw bytes. Binary mode matters because the fixtures differ in line ends, byte
// order mark and character set, which a text-mode read could change on some platforms.
std::string statementFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "statements" / name,
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A missing fixture leaves the stream empty. This expectation names the file but does not stop
    // the test, so the reader then gets an empty text and refuses it with "no tag".
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

// Builds an expected date in local time. The parse result is dereferenced without a check, so pass
// only texts that parseOfxDate accepts; cases that expect no date use std::nullopt instead.
platform::Date local(const char* text) {
    return *DateWithString::parseOfxDate(std::string_view(text));
}

// The part of an entry that the tests compare as a whole. The defaulted comparison is exact for
// the amount as well, with no tolerance, so an expected amount must be the very double that the
// reader gets from the text.
struct EntrySummary {
    std::string fitid;
    double amount;
    platform::Date date;
    std::string name;
    bool operator==(const EntrySummary&) const = default;
};

// Keeps the entries in the reader's order, so one vector comparison checks their number, their
// order and the four fields. MEMO and TRTYPE are not part of it and need expectations of their
// own.
std::vector<EntrySummary> summaries(const OfxStatement& statement) {
    std::vector<EntrySummary> result;
    for (const auto& entry : statement.entries)
        result.push_back({entry.FITID, entry.amount, entry.date, entry.NAME});
    return result;
}

class OfxStatementReaderTest : public test::PlatformTest {};

// Pins the exact line form that normalizedOfxText produces: the sequence "\n\r\n" stands before
// and after each tag in these cases. A run of three blanks still leaves two here; the single blank
// seen in a finished NAME or MEMO comes from a later step, as "two   blanks" becoming "two blanks"
// shows in EmptyElementsReadAsEmpty.
TEST_F(OfxStatementReaderTest, NormaliserPutsEachTagOnItsOwnLine) {
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"tags on lines", "<A>x</A>", "\n\r\n<A>\n\r\nx\n\r\n</A>\n\r\n"},
        {"line break inside a value is dropped", "<N>JOHN\r\nSMITH", "\n\r\n<N>\n\r\nJOHNSMITH"},
        {"tab dropped", "<N>A\tB", "\n\r\n<N>\n\r\nAB"},
        {"blank runs become two blanks", "<N>A   B", "\n\r\n<N>\n\r\nA  B"},
        {"blanks before a tag and at the end go", "<N>A  <M>B  ",
         "\n\r\n<N>\n\r\nA\n\r\n<M>\n\r\nB"},
        {"blanks before > go", "<N  >A", "\n\r\n<N>\n\r\nA"},
        {"> outside a tag stays on its line", "<N>a>b", "\n\r\n<N>\n\r\na>b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizedOfxText(c.in), c.out) << c.name;
}

// The first fixture is checked against literal values, then serves as the reference for the other
// forms. A fault common to all forms therefore still shows, as the literals do not come from the
// reader.
TEST_F(OfxStatementReaderTest, StatementFormsGiveTheSameEntries) {
    const OfxStatement reference = readOfxStatement(statementFile("sgml_without_closing_tags.ofx"));
    // Fatal, because entries[0] is indexed further down and would be out of range in an empty
    // list.
    ASSERT_EQ(reference.entries.size(), 3u);
    EXPECT_TRUE(reference.sgmlForm);
    EXPECT_EQ(reference.accountId, "123456789");
    EXPECT_EQ(reference.currencyKey, "USD");
    EXPECT_EQ(reference.dateStart, local("20240101"));
    EXPECT_EQ(reference.dateEnd, local("20240131"));
    EXPECT_DOUBLE_EQ(reference.balanceSum, 1442.40);
    EXPECT_EQ(reference.balanceKind, OfxBalanceKind::available);
    EXPECT_EQ(reference.balanceDate, local("20240131"));
    EXPECT_EQ(reference.statementCount, 1);
    // The second entry is dated 10 January, before the first one of 15 January, so this also fails
    // if the reader starts sorting entries by day.
    const std::vector<EntrySummary> expected = {
        {"FIT-0001", -45.10, local("20240115120000"), "GROCER MARKET"},
        {"FIT-0002", 1500.00, local("20240110"), "ACME PAYROLL"},
        {"FIT-0003", -12.50, local("20240120"), "SHOP 12.50"},
    };
    EXPECT_EQ(summaries(reference), expected);
    EXPECT_EQ(reference.entries[0].MEMO, "PAYMENT 4711 GROCER 15.01.24");
    EXPECT_EQ(reference.entries[0].TRTYPE, "DEBIT");

    // Each form must give the same entries, account, period and balance sum. The currency, balance
    // kind and balance date are compared for the reference only. sgmlForm is left out of the loop
    // because it is meant to differ for XML, which is checked after it.
    for (const char* name :
         {"sgml_with_closing_tags.ofx", "xml_standalone_no.ofx", "quicken.qfx", "one_line.ofx",
          "cr_only.ofx", "utf8_bom.ofx", "header_without_blank_line.ofx"}) {
        SCOPED_TRACE(name);
        const OfxStatement statement = readOfxStatement(statementFile(name));
        EXPECT_EQ(summaries(statement), expected);
        EXPECT_EQ(statement.accountId, reference.accountId);
        EXPECT_EQ(statement.dateStart, reference.dateStart);
        EXPECT_EQ(statement.dateEnd, reference.dateEnd);
        EXPECT_DOUBLE_EQ(statement.balanceSum, reference.balanceSum);
        EXPECT_EQ(statement.entries[0].MEMO, reference.entries[0].MEMO);
    }
    EXPECT_FALSE(readOfxStatement(statementFile("xml_standalone_no.ofx")).sgmlForm);
}

TEST_F(OfxStatementReaderTest, ALongStatementReadsWholeFromMemoryAndFromAFile) {
    // Longer than the piece the reader normalises at a time (64 KiB of the file), its entries
    // around the piece's border; read again with the text shifted by every offset up to an
    // entry's length, so that each byte of an entry (tags, values, blanks, line breaks, a long
    // unknown element) falls on the border once.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string text = "OFXHEADER:100\r\nCHARSET:1252\r\n\r\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS>"
                       "<CODE>0</STATUS></SONRS></SIGNONMSGSRSV1>\r\n";
    // Each note adds 908 bytes and the loop stops at the first size of 64,036 or more, so the
    // filler ends at 64,943 at the latest. That leaves room for the statement's opening tags and
    // for whole entries before the border at 65,536.
    while (text.size() < kPiece - 1500)
        text += "<NOTE>" + std::string(900, 'F') + "\r\n";
    text += "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>42</BANKACCTFROM>"
            "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131\r\n";
    std::vector<EntrySummary> expected;
    std::size_t entryBytes = 0;
    // Entries run on to 500 bytes past the border, so there are whole ones on both sides of it.
    // Amounts end in .25 because quarters are exact in binary, which the exact comparison in
    // EntrySummary needs.
    for (int i = 0; text.size() < kPiece + 500; ++i) {
        const std::size_t before = text.size();
        const std::string fitid = "F" + std::to_string(i);
        // Neighbouring entries get different days, so a date carried over from the entry before
        // would be noticed.
        const std::string day = i % 2 ? "20240105" : "20240117";
        // The two blanks in the payee must come out as one. The 66-letter tag has to end the NAME
        // value, and the text after it must not be added to the name.
        text += "<STMTTRN>\r\n\t<DTPOSTED>" + day + "\r\n\t<TRNAMT>-" + std::to_string(i) +
                ".25<FITID>" + fitid + "<NAME>PAYEE  " + std::to_string(i) + "<" +
                std::string(66, 'X') + ">passed over</STMTTRN>\r\n";
        // Entries differ in length because the number appears three times: entry 10 is three bytes
        // longer than entry 9. The longest one sets how far the text must be shifted.
        entryBytes = std::max(entryBytes, text.size() - before);
        expected.push_back({fitid, -(i + 0.25), local(day.c_str()), "PAYEE " + std::to_string(i)});
    }
    text += "</BANKTRANLIST><AVAILBAL><BALAMT>12.5<DTASOF>20240131</AVAILBAL></STMTRS>"
            "</STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";

    test::TemporaryFolder folder;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(folder.path("long.ofx"), std::ios::binary) << text;
    const auto check = [&](const OfxStatement& statement) {
        EXPECT_EQ(summaries(statement), expected);
        EXPECT_EQ(statement.accountId, "42");
        EXPECT_EQ(statement.dateEnd, local("20240131"));
        EXPECT_DOUBLE_EQ(statement.balanceSum, 12.5);
        EXPECT_EQ(statement.balanceKind, OfxBalanceKind::available);
    };
    check(readOfxStatementFile(folder.path("long.ofx")));
    // Stops at the first failing shift, since the shifts after it would mostly repeat the same
    // long report. A failure in the check of the file skips the loop altogether.
    for (std::size_t shift = 0; shift <= entryBytes && !HasFailure(); ++shift) {
        SCOPED_TRACE(shift);
        // The added blanks stand before the first tag, together with the 31 bytes of header.
        // RefusedFilesFailWithAReason shows that 1,001 bytes before the first tag are refused, so
        // much longer entries would make this test fail for another reason.
        check(readOfxStatement(std::string(shift, ' ') + text));
    }
}

// Checks the entry container alone, without parsing. The numbered FITIDs show an entry that is
// lost, repeated or out of place when a part is full or the reserved room was too small.
TEST_F(OfxStatementReaderTest, EntriesKeptInPartsReadAsOneListAndGoPartByPart) {
    // Sizes around the border of a part, with room for every entry (the reader's count), for
    // fewer (a count that missed some) and without room.
    constexpr std::size_t kPart = OfxStatementEntries::kPartEntries;
    const struct {
        std::size_t count;
        std::size_t room;
    } cases[] = {{0, 0},
                 {1, 1},
                 {kPart - 1, kPart - 1},
                 {kPart, kPart},
                 {kPart + 1, kPart + 1},
                 {2 * kPart + 1, 2 * kPart + 1},
                 {kPart + 1, 3},
                 {kPart + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " entries, room for " << c.room);
        OfxStatementEntries entries;
        entries.reserve(c.room);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.count; ++i) {
            OfxStatementEntry entry;
            entry.FITID = "F" + std::to_string(i);
            expected.push_back(entry.FITID);
            entries.push_back(std::move(entry));
        }
        ASSERT_EQ(entries.size(), c.count);
        std::vector<std::string> iterated, indexed;
        // The const view makes the loop use the container's const iteration, while the indexing
        // below goes through the non-const object.
        for (const OfxStatementEntry& entry : std::as_const(entries))
            iterated.push_back(entry.FITID);
        for (std::size_t i = 0; i < entries.size(); ++i)
            indexed.push_back(entries[i].FITID);
        EXPECT_EQ(iterated, expected);
        EXPECT_EQ(indexed, expected);

        // Taken part by part, the entries come in their order; those left keep theirs, numbered
        // from 0; with room for every entry no part holds room for more.
        std::vector<std::string> taken;
        std::size_t capacity = 0;
        while (!entries.empty()) {
            const std::size_t left = entries.size();
            // A copy, not a reference, because takeFirstPart removes this entry from the
            // container.
            const std::string next = entries[0].FITID;
            const std::vector<OfxStatementEntry> part = entries.takeFirstPart();
            // Fatal, because an empty part would leave the container as it was and the loop would
            // never end.
            ASSERT_FALSE(part.empty());
            EXPECT_LE(part.size(), kPart);
            EXPECT_EQ(part.front().FITID, next);
            EXPECT_EQ(entries.size(), left - part.size());
            // taken does not yet include the current part, hence the sum in the index. With kPart
            // + 1 entries, the first round expects expected[kPart] to be the new first entry.
            if (!entries.empty()) {
                EXPECT_EQ(entries.begin()->FITID, expected[taken.size() + part.size()]);
            }
            capacity += part.capacity();
            for (const OfxStatementEntry& entry : part)
                taken.push_back(entry.FITID);
        }
        EXPECT_EQ(taken, expected);
        // Only exact room gives a fixed total: for kPart + 1 entries the capacities of the parts
        // must add up to kPart + 1. With less room the parts have to grow, and how much spare
        // capacity that leaves is not laid down.
        if (c.room == c.count) {
            EXPECT_EQ(capacity, c.count);
        }
        // Taking from a container already drained must give an empty part. For the case of no
        // entries the loop above never runs, so this is its only check of takeFirstPart.
        EXPECT_TRUE(entries.takeFirstPart().empty());
    }
}

// The two failures have different types: a file that cannot be opened gives OfxFileReadError, one
// that is too large gives OfxParseError. The message must name the path or the limit, so that a
// user can tell which it was.
TEST_F(OfxStatementReaderTest, AFileThatCannotBeReadFailsWithItsReason) {
    test::TemporaryFolder folder;
    try {
        readOfxStatementFile(folder.path("missing.ofx"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const OfxFileReadError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot read '" + folder.path("missing.ofx")),
                  std::string::npos)
            << error.what();
    }
    // A file over the limit, even one that grew after its size was looked at.
    const std::string big = folder.path("big.ofx");
    std::ofstream(big, std::ios::binary) << "<OFX>";
    // One byte over the limit is the smallest size that must be refused. Resizing extends the file
    // with zero bytes, so the test need not build 64 MiB in memory.
    std::filesystem::resize_file(big, kMaximumOfxFileBytes + 1);
    try {
        readOfxStatementFile(big);
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const OfxParseError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 64 MiB"), std::string::npos)
            << error.what();
    }
}

TEST_F(OfxStatementReaderTest, TextsAreDecodedAndKeysKeptAsStored) {
    const OfxStatement w1252 = readOfxStatement(statementFile("windows_1252_names.ofx"));
    ASSERT_EQ(w1252.entries.size(), 2u);
    EXPECT_EQ(w1252.entries[0].NAME, "CAF\u00c9 M\u00dcLLER");
    EXPECT_EQ(w1252.entries[0].MEMO, "Caf\u00e9 cr\u00e8me");
    // A file that declares 1252 but holds UTF-8 keeps its UTF-8.
    EXPECT_EQ(w1252.entries[1].NAME, "B\u00c4CKEREI \u20ac");
    EXPECT_EQ(w1252.entries[1].MEMO, "UTF8 stays \u00e9");

    const OfxStatement utf8 = readOfxStatement(statementFile("utf8_charset_none.ofx"));
    ASSERT_EQ(utf8.entries.size(), 1u);
    EXPECT_EQ(utf8.entries[0].NAME, "Z\u00fcrich Caf\u00e9");

    // Looked up by FITID instead of by position, so entries can be added to this fixture without
    // breaking the check.
    const OfxStatement odd = readOfxStatement(statementFile("unusual_entries.ofx"));
    auto entry = std::find_if(odd.entries.begin(), odd.entries.end(),
                              [](const auto& e) { return e.FITID == "FIT-E"; });
    ASSERT_NE(entry, odd.entries.end());
    EXPECT_EQ(entry->NAME, "Caf\u00e9 & Co");
    EXPECT_EQ(entry->MEMO, "AT&T <1> A");

    // Keys: a run that is not UTF-8 is left out; the account id keeps its entities, the FITID is
    // decoded as the OFX client kit decodes it, and says how earlier versions wrote it.
    const std::string header = "OFXHEADER:100\nCHARSET:1252\n\n<OFX><CODE>0<CURDEF>EUR<ACCTID>";
    // In the account id the run "DE\xE9" is dropped up to the blank, which leaves "12&amp;3". In
    // the FITID the run of \xFC, C and \xFC goes the same way. That literal is split in two
    // because a C directly after \xFC would be read as another hex digit of the escape.
    const OfxStatement keys = readOfxStatement(
        header + "DE\xE9 12&amp;3<DTSTART>20240101<DTEND>20240131<BANKTRANLIST><STMTTRN>"
                 "<DTPOSTED>20240102<TRNAMT>1<FITID>A&amp;B \xFC"
                 "C\xFC</STMTTRN><STMTTRN><DTPOSTED>20240102<TRNAMT>1<FITID>PLAIN</STMTTRN>"
                 "</BANKTRANLIST></OFX>");
    EXPECT_EQ(keys.accountId, "12&amp;3");
    ASSERT_EQ(keys.entries.size(), 2u);
    EXPECT_EQ(keys.entries[0].FITID, "A&B");
    // writtenFITID holds the undecoded form only where decoding changed the key. It stays empty
    // for PLAIN, so an empty value means that both forms are the same.
    EXPECT_EQ(keys.entries[0].writtenFITID, "A&amp;B");
    EXPECT_EQ(keys.entries[1].FITID, "PLAIN");
    EXPECT_EQ(keys.entries[1].writtenFITID, "");

    // An XML file declared ISO-8859-1, with entities in its FITIDs and memo.
    const OfxStatement latin1 = readOfxStatement(statementFile("xml_latin1_entities.ofx"));
    ASSERT_EQ(latin1.entries.size(), 2u);
    EXPECT_EQ(latin1.entries[0].NAME, "Transferencia Pe\u00f1a");
    EXPECT_EQ(latin1.entries[0].FITID, "N&1206");
    EXPECT_EQ(latin1.entries[1].NAME, "Comisi\u00f3n Jos\u00e9 M\u00fc\u00f1oz");
    EXPECT_EQ(latin1.entries[1].MEMO, "Comisi\u00f3n de mantenimiento <enero>");
}

// The memo shows the order of the steps. The raw escape and bell characters go, and so does the
// one written as &#27;, so characters are also filtered after entities are decoded. A tab written
// as &#9; stays, whereas the normaliser drops a raw tab.
TEST_F(OfxStatementReaderTest, ControlCharactersNeverReachAValue) {
    // Built with a length, because a NUL inside a literal would end the text when it is appended
    // as a C string.
    const std::string nul(1, '\0');
    const OfxStatement s =
        readOfxStatement("<OFX><CODE>0<CURDEF>USD<ACCTID>AC" + nul +
                         "C<DTSTART>20240101<DTEND>20240131"
                         "<BANKTRANLIST><STMTTRN><DTPOSTED>20240102<TRNAMT>-1<FITID>F" +
                         nul + "1<NAME>A" + nul +
                         "B<MEMO>\x1B[31m RED \x07 &#27;X&#9;Y</STMTTRN></BANKTRANLIST></OFX>");
    EXPECT_EQ(s.accountId, "ACC");
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].FITID, "F1");
    EXPECT_EQ(s.entries[0].NAME, "AB");
    EXPECT_EQ(s.entries[0].MEMO, "[31m RED X\tY");
}

TEST_F(OfxStatementReaderTest, UnusualEntriesAreReadOrCounted) {
    const OfxStatement statement = readOfxStatement(statementFile("unusual_entries.ofx"));
    std::vector<std::string> fitids;
    for (const auto& e : statement.entries)
        fitids.push_back(e.FITID);
    // Entries with a repeated or an empty FITID stay in the list; the reader does not remove
    // duplicates. The entry without any date appears only in the count checked next.
    EXPECT_EQ(fitids,
              (std::vector<std::string>{"FIT-R", "FIT-R", "", "FIT-12", "FIT-AV", "FIT-E"}));
    EXPECT_EQ(statement.entriesWithoutDate, 1);
    // "YYYYMMDDHHMM" reads as its day; a DTAVAIL-only entry takes DTAVAIL.
    EXPECT_EQ(statement.entries[3].date, local("20240105"));
    EXPECT_EQ(statement.entries[4].date, local("20240106"));
}

// A bracketed zone does not shift the time: 12:00 with [-5:EST] stays 12:00 local and does not
// become 17:00 UTC. The cases of 10 March 2024 need the fixture's time zone to start summer time
// that night; elsewhere 02:30 would exist and not read as 03:00. Month 13 gives no date instead of
// rolling over into the next year.
TEST_F(OfxStatementReaderTest, DatesAreLocalAndZonesIgnored) {
    const struct {
        const char* text;
        std::optional<platform::Date> expected;
    } cases[] = {
        {"20130115", local("20130115000000")},
        {"20130115120000.000[-5:EST]", local("20130115120000")},
        {"20130115120000.000[+5.30:IST]", local("20130115120000")},
        {"20130115120000[-5:EST]", local("20130115120000")},
        {"201301151200", local("20130115")},
        // Texts the patterns do not take keep their time of day: a longer fraction, a time in
        // the hour skipped when summer time starts (read as the end of the gap).
        {"20130115123045.1234567890123456", local("20130115123045")},
        {"20240310023000", local("20240310030000")},
        {"20240310023000.000[-5:EST]", local("20240310030000")},
        {"20240310013000", local("20240310013000")},
        {"20131399123045", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ofxStatementDate(c.text), c.expected) << c.text;
}

TEST_F(OfxStatementReaderTest, StatementsBanksSendInOtherShapes) {
    const OfxStatement comma = readOfxStatement(statementFile("decimal_commas.ofx"));
    ASSERT_EQ(comma.entries.size(), 3u);
    EXPECT_DOUBLE_EQ(comma.entries[0].amount, -45.10);
    EXPECT_DOUBLE_EQ(comma.entries[1].amount, 1234.56);
    EXPECT_DOUBLE_EQ(comma.entries[2].amount, 1234.56);

    const OfxStatement card = readOfxStatement(statementFile("card_statement.ofx"));
    EXPECT_EQ(card.accountId, "4111XXXXXXXX1111");
    EXPECT_EQ(card.entries.size(), 2u);

    // Both statements are counted, but the account, entries and balance come from the first, so a
    // caller can tell from statementCount that more was in the file.
    const OfxStatement two = readOfxStatement(statementFile("two_statements.ofx"));
    EXPECT_EQ(two.statementCount, 2);
    EXPECT_EQ(two.accountId, "123456789");
    EXPECT_EQ(two.entries.size(), 3u);
    // The balances are the first statement's, not those of the statements after it.
    EXPECT_DOUBLE_EQ(two.balanceSum, 1442.40);
    // The available balance is preferred wherever it stands, so a search running on past the first
    // statement could let a later one replace this ledger balance.
    const OfxStatement bankThenCard = readOfxStatement(statementFile("bank_then_card.ofx"));
    EXPECT_EQ(bankThenCard.statementCount, 2);
    EXPECT_EQ(bankThenCard.entries.size(), 2u);
    EXPECT_DOUBLE_EQ(bankThenCard.balanceSum, 640.00);
    EXPECT_EQ(bankThenCard.balanceKind, OfxBalanceKind::ledger);

    const OfxStatement empty = readOfxStatement(statementFile("empty_transaction_list.ofx"));
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_DOUBLE_EQ(empty.balanceSum, 1442.40);
}

// The sums and days differ between the two kinds, 20 on 2 January for the ledger and 10 on 3
// January for the available one, so each result shows which element it came from. Both orders are
// tried, as neither the first nor the last balance may win by position.
TEST_F(OfxStatementReaderTest, BalancesPreferTheAvailableOne) {
    const std::string head = "<OFX><CODE>0<CURDEF>USD<ACCTID>1<DTSTART>20240101<DTEND>20240131"
                             "<BANKTRANLIST></BANKTRANLIST>";
    const auto ledger = [](const char* sum) {
        return std::string("<LEDGERBAL><BALAMT>") + sum + "<DTASOF>20240102</LEDGERBAL>";
    };
    const auto available = [](const char* sum) {
        return std::string("<AVAILBAL><BALAMT>") + sum + "<DTASOF>20240103</AVAILBAL>";
    };
    OfxStatement s = readOfxStatement(head + available("10") + ledger("20") + "</OFX>");
    EXPECT_DOUBLE_EQ(s.balanceSum, 10);
    EXPECT_EQ(s.balanceKind, OfxBalanceKind::available);
    s = readOfxStatement(head + ledger("20") + available("10") + "</OFX>");
    EXPECT_DOUBLE_EQ(s.balanceSum, 10);
    s = readOfxStatement(head + ledger("20") + "</OFX>");
    EXPECT_DOUBLE_EQ(s.balanceSum, 20);
    EXPECT_EQ(s.balanceKind, OfxBalanceKind::ledger);
    EXPECT_EQ(s.balanceDate, local("20240102"));
    // Without any balance the sum is 0, the same as for an account that is really at zero. Only
    // the kind and the missing date tell the two apart.
    s = readOfxStatement(head + "</OFX>");
    EXPECT_DOUBLE_EQ(s.balanceSum, 0);
    EXPECT_FALSE(s.balanceDate);
    EXPECT_EQ(s.balanceKind, OfxBalanceKind::none);
}

// Most reasons quote the tag the reader was still waiting for, which shows how far it got. In the
// last case "<ACC" is never closed, so it does not count as a tag and the wait for "<ACCTID>"
// fails. The accepted file at the end also has "1" and "2" as its period, so dates that cannot be
// read are no ground for refusal.
TEST_F(OfxStatementReaderTest, RefusedFilesFailWithAReason) {
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"lower-case tags", statementFile("lower_case_tags.ofx"), "ends before \"<CODE>\""},
        {"investment statement", statementFile("investment_statement.ofx"),
         "ends before \"</BANKTRANLIST>\""},
        {"five bytes", "<OFX>", "ends before \"<CODE>\""},
        {"empty file", "", "no tag"},
        // No entity is expanded: the code reads as its raw text.
        {"billion laughs", statementFile("billion_laughs.ofx"), "\"&lol9;\""},
        {"period after the entries", statementFile("period_after_entries.ofx"),
         "period stands after its entries"},
        {"failed sign-on", statementFile("failed_sign_on.ofx"), "\"15500\""},
        {"header of 1,001 bytes", std::string(1001, 'H') + "<OFX><CODE>0", "no tag"},
        {"cut inside a tag", "<OFX><CODE>0<CURDEF>USD<ACC", "ends before \"<ACCTID>\""},
    };
    // Only OfxParseError is caught. Any other exception leaves the loop and fails the test at
    // once, without trying the cases after it.
    for (const auto& c : cases) {
        try {
            readOfxStatement(c.bytes);
            ADD_FAILURE() << c.name << " was read";
        } catch (const OfxParseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    // A header just under the limit is still passed over.
    EXPECT_NO_THROW(readOfxStatement(std::string(900, 'H') +
                                     "<OFX><CODE>0<CURDEF>USD<ACCTID>1<DTSTART>1<DTEND>2"
                                     "<BANKTRANLIST></BANKTRANLIST></OFX>"));
}

// An element closed straight away must give an empty value and not take the next tag or value as
// its own: DTSTART has no date, while DTEND right after it is still read.
TEST_F(OfxStatementReaderTest, EmptyElementsReadAsEmpty) {
    const OfxStatement s = readOfxStatement(
        "<OFX><CODE>0</CODE><CURDEF>USD</CURDEF><ACCTID>1</ACCTID><DTSTART></DTSTART>"
        "<DTEND>20240131</DTEND><BANKTRANLIST><STMTTRN><DTPOSTED>20240102</DTPOSTED>"
        "<TRNAMT>1</TRNAMT><NAME></NAME><MEMO>  two   blanks  </MEMO></STMTTRN>"
        "</BANKTRANLIST></OFX>");
    EXPECT_FALSE(s.dateStart);
    EXPECT_EQ(s.dateEnd, local("20240131"));
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].NAME, "");
    EXPECT_EQ(s.entries[0].MEMO, "two blanks");
}

// Where a text here has points or commas, the last one is the decimal sign and those before it
// only group digits: "1.234.567,89" is 1234567.89, but "1,234" is 1.234. A blank groups in "1
// 234,56" yet ends the number in "12 50". Text without a number gives 0, not an error. The
// comparison treats -0 and 0 as equal, so the sign of "-0.00" is not checked.
TEST_F(OfxStatementReaderTest, AmountTexts) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"-45,10", -45.1},
        {"0", 0},
        {"-8.95000", -8.95},
        {"+12.00", 12},
        {".50", 0.5},
        {"1,234.56", 1234.56},
        {"1.234,56", 1234.56},
        {"1 234,56", 1234.56},
        {"1\xC2\xA0"
         "234,56",
         1234.56},
        {"12,34", 12.34},
        {"1,234", 1.234},
        {"abc", 0},
        {"", 0},
        {"-0.00", 0},
        {"1.234.567,89", 1234567.89},
        {"  -12.5 EUR", -12.5},
        {"12 50", 12},
        {"1e3", 1000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(doubleValueOfx(c.text), c.value) << c.text;
}

} // namespace
} // namespace ledrix
