/*
 * Builds a bank statement in two passes: random entries are drawn first, then written out as OFX
 * text, so the text and the entry list in the result describe the same data. The entries' amounts
 * are summed on the way and become the ledger balance. A second function turns a regular selection
 * of those entries into stored transactions whose keys are made from the same account and entry
 * ids. Finished statements can be kept in a process-wide map and shared by reference.
 */
#include "statement_generator.h"

#include "logic/accounts/balance_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include <charconv>
#include <map>
#include <random>
#include <tuple>

namespace bench {
namespace {

// Years are counted from 1 March, which puts the leap day last. For 1794830400: day 20773, z =
// 740241, era 5, doe 9756, yoe 26, doy 260, mp 8, which gives day 16, month 11, year 2026 and the
// text "20261116".
std::string dateText(std::int64_t seconds) {
    // Days since 1970 to a civil date (proleptic Gregorian).
    std::int64_t z = seconds / 86400 + 719468;
    // Rounds down for negative z too, which keeps doe within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 is March, so 10 and 11 are January and February, which belong to the next calendar
    // year; hence the 1 added to the year below.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day));
    return buffer;
}

// "yyyyMMddHHmmss" of the seconds, as UTC.
std::string dateTimeText(std::int64_t seconds) {
    // The second modulo keeps times before 1970 in range: -1 becomes 86399, written as 235959.
    const std::int64_t time = ((seconds % 86400) + 86400) % 86400;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", static_cast<int>(time / 3600),
                  static_cast<int>(time / 60 % 60), static_cast<int>(time % 60));
    return dateText(seconds) + buffer;
}

std::string amountText(double amount) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal sign stays a point: -12.5 gives "-12.50". It
    // writes no terminating null, which is why the string is built from the two pointers.
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    (void)error;
    return std::string(buffer, end);
}

constexpr const char* kPayees[] = {"GROCER MARKET", "CITY FUEL",  "CORNER CAFE", "BOOK HOUSE",
                                   "ACME PAYROLL",  "POWER CO",   "WATER WORKS", "TRAIN TICKETS",
                                   "PHARMACY",      "HARDWARE 24"};

} // namespace

GeneratedStatement generateStatement(const StatementShape& shape) {
    GeneratedStatement statement;
    statement.accountId = shape.accountId;
    // The standard fixes this engine's output, and plain remainders avoid the library-dependent
    // distributions. Adding, dropping or reordering a draw, or changing the number of payees,
    // changes the text made from a given seed.
    std::mt19937_64 random(shape.seed);
    const std::int64_t firstDay = shape.endDate - static_cast<std::int64_t>(shape.days) * 86400;
    statement.entries.reserve(static_cast<std::size_t>(shape.entries));
    for (int i = 0; i < shape.entries; ++i) {
        GeneratedEntry entry;
        entry.fitid = "FIT" + std::to_string(shape.seed % 1000) + "-" + std::to_string(i);
        const bool credit = random() % 5 == 0;
        // Cents start at 1, so no amount is zero and its sign can decide between DEBIT and CREDIT.
        // Credits reach 3000.00, debits 200.00.
        const double cents = static_cast<double>(random() % (credit ? 300000 : 20000) + 1);
        entry.amount = (credit ? 1 : -1) * cents / 100;
        // The remainder needs days to be at least 1. Offsets run from 0 to days - 1, so the last
        // possible day is the one before endDate.
        const std::int64_t day =
            firstDay / 86400 + static_cast<std::int64_t>(random() % shape.days);
        entry.date = day * 86400 + 43200;
        if (shape.distinctTimes) {
            // Entry i at its own second in the i-th share of the period, in file order.
            const std::int64_t share =
                static_cast<std::int64_t>(shape.days) * 86400 / shape.entries;
            // With 10,000 entries over 365 days a share is 3153 seconds, so entry 1 falls 3153 to
            // 6305 seconds after firstDay. There may be no more entries than seconds in the
            // period, or the share would be 0 and the remainder undefined.
            entry.date = firstDay + i * share + static_cast<std::int64_t>(random() % share);
        }
        const char* payee = kPayees[random() % std::size(kPayees)];
        switch (random() % 4) {
        case 0:
            entry.name = payee;
            break;
        case 1:
            entry.name = std::string(payee) + " " + dateText(entry.date);
            break;
        case 2:
            entry.name = std::string(payee) + " " + amountText(std::abs(entry.amount));
            break;
        default:
            entry.name = std::string(payee) + " 123456++++++" + std::to_string(1000 + i % 9000);
        }
        entry.memo = "POS " + std::to_string(random() % 100000) + " " + payee;
        statement.entries.push_back(std::move(entry));
    }

    const bool xml = shape.form == StatementForm::xml;
    // In the SGML form the newline ends the value: "<CODE>0" against "<CODE>0</CODE>". Values are
    // written unescaped, so they must not contain markup characters. Enclosing tags are written
    // directly, because they are closed in both forms.
    const auto element = [xml](std::string& out, const char* tag, const std::string& value) {
        out += '<';
        out += tag;
        out += '>';
        out += value;
        if (xml) {
            out += "</";
            out += tag;
            out += '>';
        }
        out += '\n';
    };
    std::string& out = statement.text;
    out.reserve(static_cast<std::size_t>(shape.entries) * 230 + 1024);
    out += xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                 "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
                 "NEWFILEUID=\"NONE\"?>\n"
               : "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
                 "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
    out += "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n";
    element(out, "CODE", "0");
    element(out, "SEVERITY", "INFO");
    out += "</STATUS>\n";
    element(out, "DTSERVER", dateText(shape.endDate));
    element(out, "LANGUAGE", "ENG");
    out += "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n";
    element(out, "TRNUID", "1");
    out += "<STATUS>\n";
    element(out, "CODE", "0");
    element(out, "SEVERITY", "INFO");
    out += "</STATUS>\n<STMTRS>\n";
    element(out, "CURDEF", "USD");
    out += "<BANKACCTFROM>\n";
    element(out, "BANKID", "121000248");
    element(out, "ACCTID", shape.accountId);
    element(out, "ACCTTYPE", "CHECKING");
    out += "</BANKACCTFROM>\n<BANKTRANLIST>\n";
    element(out, "DTSTART", dateText(firstDay));
    element(out, "DTEND", dateText(shape.endDate));
    double total = 0;
    for (const GeneratedEntry& entry : statement.entries) {
        total += entry.amount;
        out += "<STMTTRN>\n";
        element(out, "TRNTYPE", entry.amount < 0 ? "DEBIT" : "CREDIT");
        // The literal noon matches the 43200 seconds set in the entry. The digits are the UTC
        // reading of the date; the zone suffix is appended without shifting them.
        element(out, "DTPOSTED",
                (shape.distinctTimes ? dateTimeText(entry.date) : dateText(entry.date) + "120000") +
                    ".000[-5:EST]");
        element(out, "TRNAMT", amountText(entry.amount));
        element(out, "FITID", entry.fitid);
        element(out, "NAME", entry.name);
        element(out, "MEMO", entry.memo);
        out += "</STMTTRN>\n";
    }
    out += "</BANKTRANLIST>\n<LEDGERBAL>\n";
    element(out, "BALAMT", amountText(total));
    element(out, "DTASOF", dateText(shape.endDate));
    out += "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    return statement;
}

int storeImportedShare(ledrix::BaseProvider& store, const std::string& accountPrimaryKey,
                       const GeneratedStatement& statement, double share) {
    if (share <= 0)
        return 0;
    // The share becomes a whole step: 0.1 gives 10, so entries 0, 10, 20 and so on, while 0.4
    // gives 3. A share above 1 is outside the contract, and one above 2 would make the step 0 and
    // the loop endless.
    const auto every = static_cast<std::size_t>(1 / share + 0.5);
    auto logic = store.getLogicForType<ledrix::Transaction>();
    auto types = store.getLogicForType<ledrix::TransactionType>();
    auto account = std::dynamic_pointer_cast<ledrix::Balance>(
        store.getLogicForType<ledrix::Balance>()->getObject(accountPrimaryKey));
    int stored = 0;
    for (std::size_t i = 0; i < statement.entries.size(); i += every) {
        const GeneratedEntry& entry = statement.entries[i];
        auto t = std::make_shared<ledrix::Transaction>();
        // The sum is stored without its sign, so the type carries the direction: 0 for debits, 1
        // for credits.
        t->setTransactionType(types->getTransactionTypeByIdentifier(entry.amount < 0 ? 0 : 1));
        t->setSum(std::abs(entry.amount));
        t->setDate(platform::Date(static_cast<double>(entry.date)));
        t->setCashFlow(account);
        t->setTransactionClassType(ledrix::Transaction::kImported);
        t->setOfxId(statement.accountId + "#" + entry.fitid + "#" + accountPrimaryKey);
        if (logic->addObject(t, ledrix::SyncWriteOptions::withoutPerform()))
            ++stored;
    }
    return stored;
}

const GeneratedStatement& cachedStatement(int entries, StatementForm form, bool distinctTimes) {
    // References into a std::map stay valid when others are added, so callers may keep the result.
    // The key holds just the three varying fields; the rest of the shape is left at its defaults.
    static std::map<std::tuple<int, int, bool>, GeneratedStatement> made;
    const auto key = std::make_tuple(entries, static_cast<int>(form), distinctTimes);
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, generateStatement({.entries = entries,
                                                     .form = form,
                                                     .distinctTimes = distinctTimes}))
                    .first;
    return found->second;
}

} // namespace bench
