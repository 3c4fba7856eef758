// OfxTransactionLoader: the two small operations both roads of bank statements into the books
// share, the statement file reader and the conversion of downloaded statements: reading an OFX
// amount text whatever marks the bank used, and giving a new import row its payee from the bank's
// payee text; and the statement file facts the import file list shows (ofx_file_facts.h).
//
//   double amount = doubleValueOfx("1.234,56");                 // 1234.56
//   OfxTransactionLoader::PayeeDirectory payees(*payeeLogic);    // once per statement
//   OfxTransactionLoader::fillPayee(row, payees);
//
// Amounts. Blanks and no-break spaces between digit groups are dropped ("1 234,56"); with both a
// comma and a point, the later one is the decimal mark and the other one groups ("1,234.56" and
// "1.234,56" are 1234.56); a lone kind of mark is the decimal mark ("12,34" is 12.34, "1,234" is
// 1.234, as statements with a decimal comma need). Then a number is read from the start without
// locale; 0 when there is none.
//
// Payees. The bank's text names a payee of the books when it equals a payee's name in ASCII case
// (as SQLite's LIKE compares); else the text is cleaned of the account's currency symbol, dates,
// the entry's amount and masked card numbers and looked up again; a clean text that names no
// payee becomes a new, unstored payee of that name, the same one for every row of the batch with
// that text.
#pragma once

#include "platform/foundation/date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class DateFormatter;
}

namespace ledrix {

class Balance;
class OfxFile;
class Payee;
class PayeeLogic;
struct OfxTransaction;

double doubleValueOfx(std::string_view text);

class OfxTransactionLoader {
public:
    static double doubleValueOfx(std::string_view text) { return ledrix::doubleValueOfx(text); }
    // Whether a word of a bank text reads as an OFX date (1970-01-01 00:00 UTC and 1999-12-31
    // 18:00 UTC, what failed readings used to give, count as no date).
    static bool readsAsOfxDate(std::string_view word);
    // The date of a statement date text: none for ""; else the formatter's reading, and when
    // that gives none, the OFX date reading.
    static std::optional<platform::Date> dateFromString(std::string_view text,
                                                        const platform::DateFormatter& formatter);

    // The statement file facts of an import-list entry (ofx_file_facts.h): its period, bank
    // account id and, with a list of accounts, whether its entries are already in one of them
    // (true then, the account written into the entry). They are read by the bank download's OFX
    // client kit, registered at start-up; with nothing registered the entry stays unchanged.
    static bool isImportedTransactionsInFile(OfxFile& file,
                                             const std::vector<std::shared_ptr<Balance>>* accounts);
    // The same without accounts: dates and account id only, the account none, `imported` false.
    static void getShortDopInfoAboutOFXFile(OfxFile& file);

    // The payees of the books by case-folded name, read once for a batch of rows: the payee a
    // LIKE search without wildcards would find first (soft-deleted ones too). It also hands out
    // the new payees of the batch: one per name, which every row of that name shares (a
    // statement of 100,000 rows held a payee record per row for a few dozen names).
    class PayeeDirectory {
    public:
        PayeeDirectory() = default;
        explicit PayeeDirectory(PayeeLogic& payees);
        std::shared_ptr<Payee> find(std::string_view name) const;
        // The new, unstored payee of that exact name, made on its first request.
        std::shared_ptr<Payee> newPayee(const std::string& name) const;

    private:
        std::unordered_map<std::string, std::shared_ptr<Payee>> byFoldedName_;
        mutable std::unordered_map<std::string, std::shared_ptr<Payee>> madeByName_;
    };

    // Fills the payee of the row's transaction; nothing for an imported row or one without a
    // payee text. The row's PAYEE text is rewritten when words were dropped.
    static void fillPayee(OfxTransaction& row, const PayeeDirectory& payees);
};

} // namespace ledrix
