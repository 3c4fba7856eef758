/*
 * Turns an OFX document into a statement whose fields are read on demand. A read parses the bytes
 * into tree_, checks the sign-on and transaction status, then keeps node handles for the sign-on,
 * the statement, its account and its transaction list, plus one handle per entry in entries_. The
 * accessors look texts up through those handles, so handles and tree must be replaced together.
 * Before a successful read the header accessors give empty texts and the indexed ones throw. Dates
 * pass through one formatter and a cache, both dropped when a new document or date pattern
 * arrives.
 */
#include "bank/in_ebank_statement.h"

#include "exchange/import/ofx_statement_reader.h"
#include "platform/foundation/date_formatter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace ledrix {
namespace {

// Bank and card TRNTYPE texts in the order OFX lists them; a text's index is its txType.
constexpr std::array<std::string_view, 18> kBankTransactionTypes = {
    "CREDIT",      // 0
    "DEBIT",       // 1
    "INT",         // 2
    "DIV",         // 3
    "FEE",         // 4
    "SRVCHG",      // 5
    "DEP",         // 6
    "ATM",         // 7
    "POS",         // 8
    "XFER",        // 9: the transfer
    "CHECK",       // 10
    "PAYMENT",     // 11
    "CASH",        // 12
    "DIRECTDEP",   // 13
    "DIRECTDEBIT", // 14
    "REPEATPMT",   // 15
    "HOLD",        // 16
    "OTHER",       // 17
};
// The table ends at index 17, so 19 can't collide with a listed type; 18 is returned for no text.
constexpr int kUnknownBankTransactionType = 19;

// Investment transaction elements in the order OFX lists them, then TRANSFER and INVBANKTRAN.
constexpr std::array<std::string_view, 21> kInvestmentTransactionTypes = {
    "BUYDEBT",        // 0
    "BUYMF",          // 1
    "BUYOPT",         // 2
    "BUYOTHER",       // 3
    "BUYSTOCK",       // 4
    "CLOSUREOPT",     // 5
    "INCOME",         // 6
    "INVEXPENSE",     // 7
    "JRNLFUND",       // 8
    "JRNLSEC",        // 9
    "MARGININTEREST", // 10
    "REINVEST",       // 11
    "RETOFCAP",       // 12
    "SELLDEBT",       // 13
    "SELLMF",         // 14
    "SELLOPT",        // 15
    "SELLOTHER",      // 16
    "SELLSTOCK",      // 17
    "SPLIT",          // 18
    "TRANSFER",       // 19: the transfer
    "INVBANKTRAN",    // 20: a bank entry of the investment account
};
// One past the last index, 20. An element added to the table would take index 21, so this value
// has to move with it, or readTree would treat the new element as unknown.
constexpr int kUnknownInvestmentTransactionType = 21;

// Noon on 31 January 2024 comes out as 20240131120000.
constexpr std::string_view kDefaultOfxDatePattern = "yyyyMMddHHmmss";

// The element names of one statement kind, from the transaction wrapper down.
struct InEBankKindNames {
    // The transaction element, found at any depth below OFX; its STATUS is checked before the
    // statement is looked for.
    std::string_view wrapper;
    // Direct child of the wrapper that holds the statement itself.
    std::string_view response;
    // This and the transaction list are direct children of the response element.
    std::string_view accountFrom;
    std::string_view transactionList;
    // Goes into error messages, not into any lookup.
    std::string_view description;
};

// Bank and card statements differ in wrapper, response and account element but share BANKTRANLIST,
// which is why readTree can collect their entries the same way.
InEBankKindNames inEBankKindNames(InEBankStatementKind kind) {
    switch (kind) {
    case InEBankStatementKind::bank:
        return {"STMTTRNRS", "STMTRS", "BANKACCTFROM", "BANKTRANLIST", "bank statement"};
    case InEBankStatementKind::creditCard:
        return {"CCSTMTTRNRS", "CCSTMTRS", "CCACCTFROM", "BANKTRANLIST", "credit-card statement"};
    case InEBankStatementKind::investment:
        break;
    }
    return {"INVSTMTTRNRS", "INVSTMTRS", "INVACCTFROM", "INVTRANLIST", "investment statement"};
}

// The whole text has to be a number that fits an int: "15500" gives 15500, while "", "15500x" and
// an overflowing number give -1. The error code therefore stays distinct from 0 when a status
// carries no readable code.
int ofxStatusCodeOf(const std::string& text) {
    int code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (error != std::errc() || end != text.data() + text.size())
        return -1;
    return code;
}

} // namespace

InEBankStatement::~InEBankStatement() = default;

// The text is split at the first equals sign, so a value may contain further ones. A setting goes
// to the request as well as into settings_, which keeps both halves on the same date pattern. A
// name that was never set reads as empty, just like one set to nothing.
std::string InEBankStatement::config(std::string_view setting) {
    const std::size_t equals = setting.find('=');
    if (equals != std::string_view::npos) {
        request_.config(setting);
        std::string name(setting.substr(0, equals));
        settings_[name] = std::string(setting.substr(equals + 1));
        if (name == "OFXDateFormat") {
            // Cached texts and the formatter carry the old pattern; without this, dates already
            // asked for would keep their former look.
            formattedDates_.clear();
            dateFormatter_.reset();
        }
        return {};
    }
    if (setting == "DateFormat")
        return datePattern();
    // The server message belongs to the request, so it isn't looked up in settings_.
    if (setting == "ServerMessage")
        return request_.config(setting);
    const auto found = settings_.find(setting);
    return found == settings_.end() ? std::string() : found->second;
}

// An empty setting counts as unset: after "OFXDateFormat=" the default pattern applies again.
std::string InEBankStatement::datePattern() const {
    const auto found = settings_.find(std::string_view("OFXDateFormat"));
    return found == settings_.end() || found->second.empty() ? std::string(kDefaultOfxDatePattern)
                                                             : found->second;
}

// Records code and message before throwing, so they can still be read after the exception is
// caught. It does not return, and the checks in the read methods rely on that to stop there.
void InEBankStatement::fail(int code, const std::string& message) {
    lastErrorCode_ = code;
    lastError_ = message;
    throw OfxKitError(message);
}

// The previous statement is dropped before the file is touched, so a missing or oversized file
// can't leave old entries behind.
void InEBankStatement::readOFXDataFile(const std::string& path) {
    tree_.reset();
    entries_.clear();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        fail(0, "cannot read the OFX file '" + path + "': " + error.message());
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaximumOfxFileBytes)
        fail(0, "cannot read the OFX file '" + path + "': it is larger than 64 MiB");
    // Not zero-filled first: a statement file can be tens of megabytes.
    const auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.get(), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken yields fewer bytes than asked for and is refused
    // rather than parsed with an unfilled tail.
    if (!in || static_cast<std::uintmax_t>(in.gcount()) != size)
        fail(0, "cannot read the OFX file '" + path + "'");
    try {
        // The buffer is freed when this method returns, so the tree has to own whatever text it
        // serves later.
        readOFXData(std::string_view(bytes.get(), static_cast<std::size_t>(size)));
    } catch (const OfxKitError& failure) {
        // Only the message gains the path; the code set by the inner read is kept. A status 15500
        // stays 15500, and a parse failure stays 0.
        fail(lastErrorCode_, "cannot read the OFX file '" + path + "': " + failure.what());
    }
}

void InEBankStatement::readOFXData(std::string_view bytes) {
    tree_.reset();
    // These handles point into the tree just dropped and would be meaningless in the next one.
    signOn_ = statement_ = accountFrom_ = transactionList_ = OfxTree::kNoNode;
    entries_.clear();
    formattedDates_.clear();
    dateFormatter_.reset();
    lastErrorCode_ = 0;
    lastError_.clear();
    try {
        readTree(bytes);
    } catch (const OfxKitError& failure) {
        // A check can fail after the tree was filled, so it is emptied again: a refused document
        // leaves no half-read statement.
        tree_.reset();
        entries_.clear();
        // A failure raised by the parser did not go through fail, so its text is recorded here; a
        // message that fail already stored is kept.
        if (lastError_.empty())
            lastError_ = failure.what();
        throw;
    }
}

// Fills the tree and the handles in order, throwing at the first check that fails; readOFXData
// does the cleaning up. The CodePage setting is consulted here, so it must be set before the read.
void InEBankStatement::readTree(std::string_view bytes) {
    const OfxCodePage codePage =
        config("CodePage") == "4" ? OfxCodePage::detected : OfxCodePage::declared;
    OfxTree& tree = tree_.emplace(OfxTree::read(bytes, codePage));
    const OfxTree::Node ofx = tree.child(tree.document(), "OFX");
    if (ofx == OfxTree::kNoNode)
        fail(0, "the document has no OFX element");

    // Searched at any depth because OFX puts SONRS inside a message set element, not directly
    // under OFX.
    signOn_ = tree.descendant(ofx, "SONRS");
    const auto checkStatus = [&](OfxTree::Node holder) {
        const OfxTree::Node status = tree.child(holder, "STATUS");
        const std::string code(tree.childText(status, "CODE"));
        // A missing STATUS passes. CODE is compared as text, so a STATUS without a CODE fails,
        // with error code -1.
        if (status == OfxTree::kNoNode || code == "0")
            return;
        std::string message = "OFX server error (" + code + "): ";
        const std::string_view text = tree.childText(status, "MESSAGE");
        // SEVERITY stands in when the server sent no MESSAGE, as in "OFX server error (2000):
        // ERROR".
        message += text.empty() ? tree.childText(status, "SEVERITY") : text;
        fail(ofxStatusCodeOf(code), message);
    };
    // Checked before the wrapper is looked for: a refused sign-on may come without any statement,
    // and the error would otherwise say the document is of the wrong kind.
    checkStatus(signOn_);

    const InEBankKindNames names = inEBankKindNames(kind_);
    const OfxTree::Node wrapper = tree.descendant(ofx, names.wrapper);
    if (wrapper == OfxTree::kNoNode)
        fail(0, "the document is not a " + std::string(names.description));
    // Comes before the response lookup for the same reason: a failed transaction can lack its
    // response element, and the server's own message says more.
    checkStatus(wrapper);
    statement_ = tree.child(wrapper, names.response);
    if (statement_ == OfxTree::kNoNode)
        fail(0, "the " + std::string(names.description) + " response holds no statement");
    accountFrom_ = tree.child(statement_, names.accountFrom);
    transactionList_ = tree.child(statement_, names.transactionList);
    // A statement without a transaction list is valid: it has no entries, but its account and
    // balances can be read.
    if (transactionList_ == OfxTree::kNoNode)
        return;
    for (OfxTree::Node at = tree.firstChild(transactionList_); at != OfxTree::kNoNode;
         at = tree.nextSibling(at)) {
        if (kind_ != InEBankStatementKind::investment) {
            // The list also holds DTSTART and DTEND, which are not entries.
            if (tree.name(at) == "STMTTRN")
                entries_.push_back(at);
        } else if (investmentTransactionType(tree.name(at)) != kUnknownInvestmentTransactionType ||
                   tree.child(at, "INVTRAN") != OfxTree::kNoNode) {
            // Known elements are taken by name, since BUYSTOCK, for one, keeps its INVTRAN a level
            // deeper. An unlisted element with INVTRAN as a direct child is kept too and reports
            // type 21.
            entries_.push_back(at);
        }
    }
}

// Indexes start at 0: with three entries, 2 is the last and 3 throws. The indexed accessors get
// their node here, so a bad index raises an error instead of giving an empty text.
OfxTree::Node InEBankStatement::entry(int index) const {
    if (index < 0 || index >= txCount())
        throw OfxKitError("no statement entry " + std::to_string(index) + " (the statement has " +
                          std::to_string(txCount()) + ")");
    return entries_[static_cast<std::size_t>(index)];
}

// Finds the element at any depth, which suits investment entries, where fields such as FITID sit
// inside nested aggregates. Use textOf where the level matters.
std::string_view InEBankStatement::textBelow(OfxTree::Node node, std::string_view name) const {
    if (!tree_)
        return {};
    const OfxTree::Node found = tree_->descendant(node, name);
    return found == OfxTree::kNoNode ? std::string_view() : tree_->text(found);
}

// Looks at direct children, or at one level further with a slash: "FI/FID" reads FID inside FI.
// Only the first slash splits, so deeper paths don't work.
std::string_view InEBankStatement::textOf(OfxTree::Node holder, std::string_view path) const {
    if (!tree_)
        return {};
    // "A/B": the child B of the child A.
    const std::size_t slash = path.find('/');
    if (slash != std::string_view::npos)
        holder = tree_->child(holder, path.substr(0, slash));
    return tree_->childText(holder,
                            slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Gives a date in the configured pattern, or an empty text when there is none or it can't be read.
// It fills the cache and formatter although it is const, so calls from several threads on one
// statement need a lock outside.
std::string InEBankStatement::formattedDate(std::string_view ofxText) const {
    if (ofxText.empty())
        return {};
    std::string key(ofxText);
    if (const auto known = formattedDates_.find(key); known != formattedDates_.end())
        return known->second;
    std::string text;
    if (const std::optional<platform::Date> date = ofxStatementDate(ofxText)) {
        if (!dateFormatter_) {
            std::string pattern = datePattern();
            // In Unicode date patterns "Y" is the week-based year, which differs around New Year:
            // 30 December 2024 would print as 2025.
            std::replace(pattern.begin(), pattern.end(), 'Y', 'y');
            dateFormatter_ = std::make_unique<platform::DateFormatter>();
            // A fixed locale keeps the output independent of the user's regional settings.
            dateFormatter_->setLocale(platform::Locale("en_US_POSIX"));
            dateFormatter_->setDateFormat(pattern);
        }
        text = dateFormatter_->stringFromDate(*date);
    }
    // Unreadable dates are cached too, as empty texts, so they are parsed once.
    formattedDates_.emplace(std::move(key), text);
    return text;
}

std::string InEBankStatement::FIId() const {
    return std::string(textOf(signOn_, "FI/FID"));
}

std::string InEBankStatement::FIOrganization() const {
    return std::string(textOf(signOn_, "FI/ORG"));
}

// Comes from the "FIUrl=..." setting, not from the document.
std::string InEBankStatement::FIUrl() const {
    const auto found = settings_.find(std::string_view("FIUrl"));
    return found == settings_.end() ? std::string() : found->second;
}

std::string InEBankStatement::startDate() const {
    return formattedDate(textOf(transactionList_, "DTSTART"));
}

std::string InEBankStatement::endDate() const {
    return formattedDate(textOf(transactionList_, "DTEND"));
}

std::string InEBankStatement::accountId() const {
    return std::string(textOf(accountFrom_, "ACCTID"));
}

// Empty for cards and investments, whatever the document holds; bankId, cardNumber and brokerId
// are tied to their kind in the same way.
std::string InEBankStatement::accountType() const {
    return kind_ == InEBankStatementKind::bank ? std::string(textOf(accountFrom_, "ACCTTYPE"))
                                               : std::string();
}

std::string InEBankStatement::bankId() const {
    return kind_ == InEBankStatementKind::bank ? std::string(textOf(accountFrom_, "BANKID"))
                                               : std::string();
}

// Reads the same element as accountId, but answers for card statements alone.
std::string InEBankStatement::cardNumber() const {
    return kind_ == InEBankStatementKind::creditCard ? std::string(textOf(accountFrom_, "ACCTID"))
                                                     : std::string();
}

std::string InEBankStatement::brokerId() const {
    return kind_ == InEBankStatementKind::investment ? std::string(textOf(accountFrom_, "BROKERID"))
                                                     : std::string();
}

std::string InEBankStatement::currency() const {
    return std::string(textOf(statement_, "CURDEF"));
}

std::string InEBankStatement::txFITID(int index) const {
    return std::string(textBelow(entry(index), "FITID"));
}

// The number's meaning depends on the kind: 9 is XFER in a bank or card statement but JRNLSEC in
// an investment one, where the element's own name is the type.
int InEBankStatement::txType(int index) const {
    const OfxTree::Node node = entry(index);
    if (kind_ == InEBankStatementKind::investment)
        return investmentTransactionType(tree_->name(node));
    return bankTransactionType(textOf(node, "TRNTYPE"));
}

std::string InEBankStatement::txAmount(int index) const {
    return kind_ == InEBankStatementKind::investment ? txTotal(index)
                                                     : std::string(textOf(entry(index), "TRNAMT"));
}

// Investment entries carry TOTAL; a bank entry inside INVBANKTRAN has TRNAMT instead, hence the
// second lookup. With neither, the text is empty.
std::string InEBankStatement::txTotal(int index) const {
    const OfxTree::Node node = entry(index);
    if (kind_ != InEBankStatementKind::investment)
        return std::string(textOf(node, "TRNAMT"));
    const std::string_view total = textBelow(node, "TOTAL");
    return std::string(total.empty() ? textBelow(node, "TRNAMT") : total);
}

std::string InEBankStatement::txCheckNumber(int index) const {
    return std::string(textBelow(entry(index), "CHECKNUM"));
}

std::string InEBankStatement::txPayeeName(int index) const {
    const OfxTree::Node node = entry(index);
    if (kind_ == InEBankStatementKind::investment)
        return std::string(textBelow(node, "NAME"));
    // Asks for the entry's own NAME first; the one inside PAYEE counts only when that is empty.
    const std::string_view name = textOf(node, "NAME");
    return std::string(name.empty() ? textOf(node, "PAYEE/NAME") : name);
}

std::string InEBankStatement::txName(int index) const {
    return txPayeeName(index);
}

std::string InEBankStatement::txMemo(int index) const {
    const OfxTree::Node node = entry(index);
    return std::string(kind_ == InEBankStatementKind::investment ? textBelow(node, "MEMO")
                                                                 : textOf(node, "MEMO"));
}

std::string InEBankStatement::txDatePosted(int index) const {
    return formattedDate(textBelow(entry(index), "DTPOSTED"));
}

// Prefers the trade date for investments and the user's date for the rest. The fallbacks differ:
// DTPOSTED serves bank entries of an investment account, DTAVAIL those of bank and card
// statements.
std::string InEBankStatement::txDate(int index) const {
    const OfxTree::Node node = entry(index);
    const bool investment = kind_ == InEBankStatementKind::investment;
    const std::string_view text = textBelow(node, investment ? "DTTRADE" : "DTUSER");
    return formattedDate(text.empty() ? textBelow(node, investment ? "DTPOSTED" : "DTAVAIL")
                                      : text);
}

std::string InEBankStatement::txDateSettle(int index) const {
    const OfxTree::Node node = entry(index);
    const std::string_view text = textBelow(node, "DTSETTLE");
    return formattedDate(text.empty() ? textBelow(node, "DTAVAIL") : text);
}

std::string InEBankStatement::txAggregate(int index) const {
    return tree_->serialized(entry(index));
}

// The tree is tested here because child is called on it before textOf can make its own test; the
// other balance methods do likewise.
std::string InEBankStatement::availableBalance() const {
    return std::string(
        textOf(tree_ ? tree_->child(statement_, "AVAILBAL") : OfxTree::kNoNode, "BALAMT"));
}

std::string InEBankStatement::availableBalanceDate() const {
    return formattedDate(
        textOf(tree_ ? tree_->child(statement_, "AVAILBAL") : OfxTree::kNoNode, "DTASOF"));
}

std::string InEBankStatement::ledgerBalance() const {
    return std::string(
        textOf(tree_ ? tree_->child(statement_, "LEDGERBAL") : OfxTree::kNoNode, "BALAMT"));
}

std::string InEBankStatement::ledgerBalanceDate() const {
    return formattedDate(
        textOf(tree_ ? tree_->child(statement_, "LEDGERBAL") : OfxTree::kNoNode, "DTASOF"));
}

std::string InEBankStatement::availableCash() const {
    return std::string(textOf(statement_, "INVBAL/AVAILCASH"));
}

// The match is exact, including case: "XFER" gives 9, while "xfer" or an empty text gives 19.
int InEBankStatement::bankTransactionType(std::string_view trnType) {
    const auto found =
        std::find(kBankTransactionTypes.begin(), kBankTransactionTypes.end(), trnType);
    return found == kBankTransactionTypes.end()
               ? kUnknownBankTransactionType
               : static_cast<int>(found - kBankTransactionTypes.begin());
}

// Also decides in readTree which list elements count as entries, so a change to the table changes
// the entry count as well as the types.
int InEBankStatement::investmentTransactionType(std::string_view elementName) {
    const auto found = std::find(kInvestmentTransactionTypes.begin(),
                                 kInvestmentTransactionTypes.end(), elementName);
    return found == kInvestmentTransactionTypes.end()
               ? kUnknownInvestmentTransactionType
               : static_cast<int>(found - kInvestmentTransactionTypes.begin());
}

std::shared_ptr<InEBankBankStatement> InEBankBankStatement::bankstatement() {
    return std::make_shared<InEBankBankStatement>();
}

std::shared_ptr<InEBankCCStatement> InEBankCCStatement::ccstatement() {
    return std::make_shared<InEBankCCStatement>();
}

std::shared_ptr<InEBankInvStatement> InEBankInvStatement::invstatement() {
    return std::make_shared<InEBankInvStatement>();
}

// Returns a new, empty statement of the given kind; settings and a read must follow before its
// entries can be used.
std::shared_ptr<InEBankStatement> makeInEBankStatement(InEBankStatementKind kind) {
    switch (kind) {
    case InEBankStatementKind::bank:
        return InEBankBankStatement::bankstatement();
    case InEBankStatementKind::creditCard:
        return InEBankCCStatement::ccstatement();
    case InEBankStatementKind::investment:
        break;
    }
    return InEBankInvStatement::invstatement();
}

} // namespace ledrix
