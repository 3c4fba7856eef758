// The conversion of a statement of the OFX client kit into import rows and the bank's balance
// (design notes 4, 5 and 7 of ofx_statement_loader.h).
#include "bank/ofx_statement_loader.h"

#include "bank/in_ebank_ofx_aggregate.h"

#include "exchange/import/ofx_file_logic.h"
#include "exchange/import/ofx_transaction_loader.h"
#include "logic/accounts/balance_logic.h"
#include "logic/import/ofx_transaction.h"
#include "logic/reference/payee_logic.h"
#include "logic/reference/transaction_type_logic.h"
#include "logic/rules/period_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/payee.h"
#include "store/record_keys.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/foundation/date_formatter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace ledrix {
namespace {

// Identifiers under which the store keeps its transaction types: convertStatement and
// fillTransferAccounts look the types up by them, and the latter compares a row's typeIdentifier
// with kConversionTransfer. They are therefore tied to stored data and can't be renumbered here
// alone.
constexpr std::int32_t kConversionExpense = 0;
constexpr std::int32_t kConversionIncome = 1;
constexpr std::int32_t kConversionTransfer = 2;

// Statements repeat their date texts; each distinct text is read once.
class StatementDateReader {
public:
    // Holds the formatter by reference, so the formatter must outlive the reader. It must also
    // have its pattern before the first read, because results stay cached and a later change of
    // pattern would not reach them.
    explicit StatementDateReader(const platform::DateFormatter& formatter)
        : formatter_(formatter) {}
    std::optional<platform::Date> read(const std::string& text) {
        // An empty text means the statement lacks that date; the caller then tries its next
        // source.
        if (text.empty())
            return std::nullopt;
        auto found = dates_.find(text);
        // An unreadable text is cached too, as an empty optional, so a bad date repeated over many
        // entries is parsed once.
        if (found == dates_.end())
            found =
                dates_.emplace(text, OfxTransactionLoader::dateFromString(text, formatter_)).first;
        return found->second;
    }

private:
    const platform::DateFormatter& formatter_;
    std::unordered_map<std::string, std::optional<platform::Date>> dates_;
};

// The posting date, else the kit's transaction date: DTUSER, else DTAVAIL. An entry without
// DTPOSTED (which OFX requires) is so dated by the day its money is available, as the statement
// file reader dates it, rather than by the statement's end or today.
platform::Date conversionEntryDate(const InEBankStatement& statement, int index,
                                   StatementDateReader& dates) {
    // Both kinds try two entry dates, then the statement's end date, then today, and the first one
    // that can be read wins. A bank or card entry posted as "" with a transaction date of 5 March
    // is dated 5 March; an investment entry starts with its trade date and falls back to the
    // settlement date.
    const bool investment = statement.kind() == InEBankStatementKind::investment;
    const std::string first = investment ? statement.txDate(index) : statement.txDatePosted(index);
    if (auto date = dates.read(first))
        return *date;
    const std::string second = investment ? statement.txDateSettle(index) : statement.txDate(index);
    if (auto date = dates.read(second))
        return *date;
    if (auto date = dates.read(statement.endDate()))
        return *date;
    return PeriodMethods::today();
}

} // namespace

// Codes 0 to 18 pass through unchanged; a negative code or one above 18, such as the kit's 19,
// becomes kUnknownTrnType.
std::int32_t OfxStatementLoader::bankStatementTransactionTypeForTRNTYPE(int kitCode) {
    // The kit numbers TRNTYPE in OFX order, CREDIT 0 to OTHER 17 with XFER 9; 19 is unknown.
    return kitCode >= 0 && kitCode <= 18 ? kitCode : kUnknownTrnType;
}

// Shifting by 19 keeps the investment codes clear of the bank codes 0 to 18: 0 is stored as 19 and
// 18 as 37. Code 19 joins the bank transfers, 20 takes the next free number, 38, and anything else
// is unknown. Stored entries carry these numbers, so the ranges must stay apart.
std::int32_t OfxStatementLoader::investmentStatementTransactionTypeForTRNTYPE(int kitCode) {
    // Investment transactions BUYDEBT 0 to SPLIT 18 follow the bank codes; the investment
    // TRANSFER is stored as the bank transfer and INVBANKTRAN after them.
    if (kitCode >= 0 && kitCode <= 18)
        return kitCode + 19;
    if (kitCode == 19)
        return kTransferTrnType;
    if (kitCode == 20)
        return 38;
    return kUnknownTrnType;
}

// Drops one leftover closing tag at the front of an aggregate, so that the text starts with its
// own element: "</X><STMTTRN>..." becomes "<STMTTRN>...". Text that doesn't begin with "</" is
// returned whole, and a closing tag without its ">" leaves nothing usable, hence an empty string.
std::string OfxStatementLoader::normalizeXmlString(std::string_view text) {
    if (!text.starts_with("</"))
        return std::string(text);
    const std::size_t close = text.find('>');
    return close == std::string_view::npos ? std::string() : std::string(text.substr(close + 1));
}

// An element that is absent is reported by the kit as an exception, which is turned into an empty
// string here so that one optional element can't end the whole conversion. The reader stays
// positioned at the path that was asked for.
std::string OfxStatementLoader::tryGetValue(InEBankOFXAggregate& reader, std::string_view xPath) {
    try {
        reader.setXPath(xPath);
        return reader.XText();
    } catch (const OfxKitError&) {
        return {};
    }
}

// Gives the formatter the pattern the statement itself reports, so that dates are read and written
// the same way. The download uses it for the request's date range as well as for the balance
// dates.
void OfxStatementLoader::configureDateFormatter(platform::DateFormatter& formatter,
                                                InEBankStatement& statement) {
    std::string pattern = statement.config("DateFormat");
    // Without a pattern the formatter keeps the one it was created with.
    if (pattern.empty())
        return;
    // In Unicode date patterns "Y" is the week-based year, which can differ from the calendar year
    // around New Year. "YYYYMMdd" therefore becomes "yyyyMMdd".
    std::replace(pattern.begin(), pattern.end(), 'Y', 'y');
    formatter.setDateFormat(pattern);
}

// Dates a single entry by the same rules as the conversion. Its cache lasts for this one call, so
// a loop over many entries should share a StatementDateReader as convertStatement does.
platform::Date OfxStatementLoader::dateTransactionFromStatement(
    const InEBankStatement& statement, const platform::DateFormatter& formatter, int index) {
    StatementDateReader dates(formatter);
    return conversionEntryDate(statement, index, dates);
}

// The bank's own FITID wins; without one a key is built from date, amount, payee and memo. These
// parts have to be taken the same way on each download, or an entry already in the books would get
// another key and be imported again.
std::string OfxStatementLoader::keyFITID(const InEBankStatement& statement, int index,
                                         OfxKeyPartsWithoutFITID& keyParts) {
    std::string fitid = statement.txFITID(index);
    if (!fitid.empty())
        return fitid;
    const bool investment = statement.kind() == InEBankStatementKind::investment;
    std::string date = investment ? statement.txDate(index) : statement.txDatePosted(index);
    // The raw date text goes into the key, not the parsed date, so the fallbacks to the end date
    // or today, which vary between downloads, can't slip into it.
    if (date.empty())
        date = investment ? statement.txDateSettle(index) : statement.txDate(index);
    return keyParts.next(date, doubleValueOfx(statement.txAmount(index)),
                         statement.txPayeeName(index), statement.txMemo(index));
}

void OfxStatementLoader::loadBankingTransactionsFromStatement(
    InEBankStatement* statement, const std::shared_ptr<Balance>& account) {
    convertStatement(InEBankStatementKind::bank, statement, account);
}

void OfxStatementLoader::loadCreditCardTransactionsFromStatement(
    InEBankStatement* statement, const std::shared_ptr<Balance>& account) {
    convertStatement(InEBankStatementKind::creditCard, statement, account);
}

void OfxStatementLoader::loadInvestmentTransactionsFromStatement(
    InEBankStatement* statement, const std::shared_ptr<Balance>& account) {
    convertStatement(InEBankStatementKind::investment, statement, account);
}

// Shared path of the three public loaders. It replaces the account and rows of an earlier load,
// turns each statement entry into a row, then takes the bank's balance. A null statement, a null
// account or an empty statement still completes, with no rows.
void OfxStatementLoader::convertStatement(InEBankStatementKind kind, InEBankStatement* statement,
                                          const std::shared_ptr<Balance>& account) {
    const bool card = kind == InEBankStatementKind::creditCard;
    const bool investment = kind == InEBankStatementKind::investment;
    // A card statement carries its number in a field of its own; from here on it is treated like
    // an account id.
    const std::string accountId =
        statement ? (card ? statement->cardNumber() : statement->accountId()) : std::string();
    ofxAccount_ = OfxAccount();
    ofxAccount_->accountId = accountId;
    transactions_.clear();

    const std::shared_ptr<BaseProvider> store = provider();
    if (statement && store && account && statement->txCount() > 0) {
        platform::DateFormatter formatter;
        configureDateFormatter(formatter, *statement);
        StatementDateReader dates(formatter);
        auto books = store->getLogicForType<Transaction>();
        auto types = store->getLogicForType<TransactionType>();
        auto files = store->getLogicForType<OfxFile>();
        // The types and the payee directory are fetched once before the loop, since each row needs
        // them and they don't depend on the entry.
        const auto expense = types->getTransactionTypeByIdentifier(kConversionExpense);
        const auto income = types->getTransactionTypeByIdentifier(kConversionIncome);
        const auto transfer = types->getTransactionTypeByIdentifier(kConversionTransfer);
        const OfxTransactionLoader::PayeeDirectory payees(*store->getLogicForType<Payee>());
        // Keys seen so far in this statement, used to spot repeats. Like keyParts, the set has to
        // live across the whole loop, because both compare or number entries against earlier ones.
        std::unordered_set<std::string> keys;
        OfxKeyPartsWithoutFITID keyParts;
        InEBankOFXAggregate reader;
        const int count = statement->txCount();
        transactions_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The aggregate is read for its SIC; one without that element has none to give.
            const std::string aggregate = normalizeXmlString(statement->txAggregate(i));
            bool readable = aggregate.find("<SIC>") != std::string::npos;
            if (readable) {
                try {
                    reader.setAggregate(aggregate);
                } catch (const OfxKitError&) {
                    // A second attempt with another code page, for aggregates whose text the first
                    // setting could not take. If that fails as well, the entry is still converted,
                    // just with an empty SIC.
                    reader.config("CodePage=4");
                    try {
                        reader.setAggregate(aggregate);
                    } catch (const OfxKitError&) {
                        readable = false;
                    }
                }
            }

            auto row = std::make_shared<OfxTransaction>();
            Ofx& entry = *row->ofx;
            entry.setAccountId(accountId);
            entry.setFITID(statement->txFITID(i));
            entry.setSIC(readable ? tryGetValue(reader, "/STMTTRN/SIC") : std::string());
            entry.setTrnType(
                investment ? investmentStatementTransactionTypeForTRNTYPE(statement->txType(i))
                           : bankStatementTransactionTypeForTRNTYPE(statement->txType(i)));
            entry.setPAYEE(investment ? statement->txName(i) : statement->txPayeeName(i));
            entry.setMEMO(statement->txMemo(i));
            // The substitute key part must be set before keyFITID is read for the primary key
            // below. keyParts is advanced here alone, once for each entry without a FITID.
            if (entry.FITID().empty())
                row->setKeyPartWithoutFITID(keyFITID(*statement, i, keyParts));
            const std::string key = OfxTransaction::primaryKeyForOfxAccountId(
                entry.accountId(), row->keyFITID(), account->primaryKey());
            entry.setPrimaryKey(key);

            // The key holds the account's own key, so the entry is found whichever side of a
            // transfer the account is on.
            if (auto stored = books->getTransactionByOfxId(key)) {
                // An entry already in the books keeps its stored transaction untouched: date, sum,
                // type and accounts are not overwritten. The row is shown as imported and is left
                // out of the selection below.
                row->isImported = true;
                row->transaction = std::move(stored);
            } else {
                auto& t = *row->transaction;
                t.setTransactionClassType(Transaction::kImported);
                t.setIsCleared(true);
                if (kind == InEBankStatementKind::bank)
                    t.setCheckNumber(statement->txCheckNumber(i));
                row->fillDescription();
                t.setDate(conversionEntryDate(*statement, i, dates));
                const double amount =
                    doubleValueOfx(investment ? statement->txTotal(i) : statement->txAmount(i));
                // The sign moves into isIncome and the sum is kept positive: -25.50 gives an
                // expense of 25.50, while 25.50 and also 0 count as income.
                row->isIncome = !(amount < 0);
                row->sum = std::fabs(amount);
                t.setSum(row->sum);
                t.setTransactionType(row->isIncome ? income : expense);
                // The category is searched after type and sum are set on the transaction, since
                // the search is given the whole row.
                if (files)
                    t.setCategory(files->findCategory(*row));
                if (kind == InEBankStatementKind::bank && entry.trnType() == kTransferTrnType) {
                    // Money flows from cashFlow to secondCashFlow. An incoming transfer thus has
                    // the account on the second side and an outgoing one on the first; the unknown
                    // side stays null until fillTransferAccounts looks for it.
                    if (row->isIncome) {
                        t.setCashFlow(nullptr);
                        t.setSecondCashFlow(account);
                    } else {
                        t.setCashFlow(account);
                        t.setSecondCashFlow(nullptr);
                    }
                    t.setTransactionType(transfer);
                } else {
                    t.setCashFlow(account);
                }
            }
            // An entry repeated in the statement, and one whose key other devices would refuse,
            // never go into the books.
            row->isRepeated = !keys.insert(key).second;
            if (!isAcceptableRecordKey(key))
                row->setNotImportableReason(localizedString("OfxEntryKeyNotImportable"));
            row->isSelected =
                !row->isImported && !row->isRepeated && row->notImportableReason().empty();
            OfxTransactionLoader::fillPayee(*row, payees);
            transactions_.push_back(std::move(row));
        }
    }
    // Runs even when no rows were made: a statement without transactions can still report a
    // balance.
    takeBankBalance(kind, statement);
    loaded_ = true;
}

// Starts from a balance of zero dated now with kind none, then overwrites these from the
// statement. The kind tells a reported zero apart from no balance at all.
void OfxStatementLoader::takeBankBalance(InEBankStatementKind kind, InEBankStatement* statement) {
    balance_ = 0;
    balanceDate_ = platform::Date::now();
    balanceKind_ = OfxBalanceKind::none;
    if (kind == InEBankStatementKind::investment) {
        // Investment statements give their cash without a date here, so the current time set above
        // stands as the balance date.
        const std::string cash = statement ? statement->availableCash() : std::string();
        balance_ = doubleValueOfx(cash);
        if (!cash.empty())
            balanceKind_ = OfxBalanceKind::available;
        return;
    }
    if (!statement) {
        // A failed request gives no balance and no date.
        balanceDate_.reset();
        return;
    }
    // The balance dates are read as the entries' are: the wall-clock time the bank wrote.
    platform::DateFormatter formatter;
    configureDateFormatter(formatter, *statement);
    const auto read = [&](const std::string& dateText) {
        return OfxTransactionLoader::dateFromString(dateText, formatter);
    };
    // The date, not the amount, decides whether a balance was sent, so a dated balance of 0
    // counts. The available balance takes precedence and the ledger balance is used when the
    // former has no date.
    if (const std::string date = statement->availableBalanceDate(); !date.empty()) {
        balance_ = doubleValueOfx(statement->availableBalance());
        balanceDate_ = read(date);
        balanceKind_ = OfxBalanceKind::available;
    } else if (const std::string ledger = statement->ledgerBalanceDate(); !ledger.empty()) {
        balance_ = doubleValueOfx(statement->ledgerBalance());
        balanceDate_ = read(ledger);
        balanceKind_ = OfxBalanceKind::ledger;
    }
}

// Counts the selected rows, which leaves out repeated, already imported and non-importable ones
// unless the selection was changed since the conversion.
int OfxStatementLoader::countImportedTransaction() const {
    return static_cast<int>(std::count_if(transactions_.begin(), transactions_.end(),
                                          [](const auto& row) { return row && row->isSelected; }));
}

// Completes the transfers that convertStatement left with one side open. It has to run before the
// import, and it touches selected rows alone, so stored transactions are not altered.
void OfxStatementLoader::fillTransferAccounts(const std::shared_ptr<Balance>& account) {
    const std::shared_ptr<BaseProvider> store = provider();
    if (!store || !account)
        return;
    auto files = store->getLogicForType<OfxFile>();
    auto types = store->getLogicForType<TransactionType>();
    // Carried from row to row through the search, separately for each direction, so that a later
    // transfer can build on the account found for an earlier one.
    std::shared_ptr<Balance> lastIncoming, lastOutgoing;
    for (const auto& row : transactions_) {
        if (!row || !row->isSelected || !row->transaction ||
            row->transaction.typeIdentifier() != kConversionTransfer)
            continue;
        const auto isOther = [&account](const std::shared_ptr<Balance>& other) {
            return other && other->primaryKey() != account->primaryKey();
        };
        // A row that already names another account, for instance one picked beforehand, keeps it.
        if (!isOther(row->cashFlow()))
            files->fillCashFlowForTransfer(*row, account, lastIncoming, lastOutgoing);
        // The search answers the account itself when the books hold no other one: a transfer
        // from the account to itself would change nothing.
        if (isOther(row->cashFlow()))
            continue;
        // No other account in the books: the entry stays the account's own income or expense.
        auto& t = *row->transaction;
        // Everything the transfer set is undone, not just the type: an incoming one had the
        // account on the second side, so both sides are rewritten. An incoming 100 ends as income
        // of 100 on the account with a second sum of 0.
        t.setTransactionType(types->getTransactionTypeByIdentifier(
            row->isIncome ? kConversionIncome : kConversionExpense));
        t.setCashFlow(account);
        t.setSecondCashFlow(nullptr);
        t.setSum(row->sum);
        t.setSecondSum(0);
    }
}

} // namespace ledrix
