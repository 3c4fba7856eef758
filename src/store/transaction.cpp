/*
 * Creates, copies and archives transaction records and derives from them the amounts and titles to
 * show. The number of the transaction type steers this: typeIdentifier decides the amount in
 * sumShowBalance and the title in titleString, and the longer titles join titleString with
 * descriptionStringForTitle. Conversion to the default currency divides by the rate of the
 * account's currency. encodeWithCoder and initWithCoder mirror each other key by key and have to
 * change together.
 */
#include "store/transaction.h"

#include "store/balance.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/payee.h"
#include "store/periodicity.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction_type.h"

#include <cmath>

namespace ledrix {
namespace {

double rateOf(const std::shared_ptr<Currency>& currency) {
    return currency ? currency->rate() : 1.0;
}

// The account's own currency wins; an account without one, or no account, takes the store's
// default currency. With no open store the result is null, which rateOf turns into a rate of 1, so
// the amount stays as it is.
std::shared_ptr<Currency> currencyOf(const std::shared_ptr<Balance>& account) {
    if (account && account->currency())
        return account->currency();
    auto store = openDataStore();
    return store ? store->defaultCurrency() : nullptr;
}

// Accounts are compared by primary key, since two objects can stand for the same account. A
// missing account matches nothing, not even another missing one.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

std::shared_ptr<Periodicity> ruleThatDoesNotRepeat() {
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::kNone);
    return rule;
}

// "q<separator>part", the separator a blank only when q already holds something.
void appendPart(std::string& q, const std::string& part) {
    if (!q.empty())
        q += ' ';
    q += part;
}

} // namespace

// Type and class come from the settings and the open store; when either source is absent its field
// is not filled in here. No repetition rule is made, which is the difference from the default
// constructor.
Transaction::Transaction(WithoutRule) : isCleared_(true) {
    if (auto settings = BaseSettingsHandler::defaultBaseSettingHandler())
        transactionType_ = settings->transactionType();
    if (auto store = openDataStore())
        classType_ = store->defaultClassType();
}

Transaction::Transaction() : Transaction(WithoutRule{}) {
    periodicity_ = ruleThatDoesNotRepeat();
}

Transaction::Transaction(std::string primaryKey) : BaseModelObject(std::move(primaryKey)) {}

std::shared_ptr<Transaction> Transaction::initClear() {
    auto transaction = std::make_shared<Transaction>();
    transaction->category_.reset();
    transaction->classType_.reset();
    return transaction;
}

std::shared_ptr<Transaction> Transaction::initClearWithoutRule() {
    auto transaction = std::make_shared<Transaction>(WithoutRule{});
    transaction->category_.reset();
    transaction->classType_.reset();
    return transaction;
}

void Transaction::setAssets(std::shared_ptr<Balance> a) {
    rare_.assign(&RareFields::assets, std::move(a));
}

void Transaction::setLiabilities(std::shared_ptr<Balance> a) {
    rare_.assign(&RareFields::liabilities, std::move(a));
}

// A positive zero is what a record without the facts reads; a negative one is kept as given.
void Transaction::setInterest(double v) {
    rare_.assign(&RareFields::interest, v);
}

void Transaction::setPrincipal(double v) {
    rare_.assign(&RareFields::principal, v);
}

void Transaction::setExtraPayment(double v) {
    rare_.assign(&RareFields::extraPayment, v);
}

void Transaction::setCheckNumber(std::string v) {
    rare_.assign(&RareFields::checkNumber, std::move(v));
}

void Transaction::setPlanPrimaryKey(std::optional<std::string> k) {
    links_.assign(&Links::planPrimaryKey, std::move(k));
}

void Transaction::setPlanDate(std::optional<platform::Date> d) {
    links_.assign(&Links::planDate, d);
}

void Transaction::setBalanceAdjasmentPK(std::string v) {
    links_.assign(&Links::balanceAdjasmentPK, std::move(v));
}

std::shared_ptr<Transaction> Transaction::copyTransaction() const {
    auto copy = std::make_shared<Transaction>();
    // The copy keeps the primary key, so it stands for the same record, not for a new one.
    copy->setPrimaryKey(primaryKey());
    copy->setSum(sum());
    copy->setCount(count());
    copy->setDescription(description());
    copy->setDate(date());
    copy->transactionType_ = transactionType_;
    copy->cashFlow_ = cashFlow_;
    copy->secondCashFlow_ = secondCashFlow_;
    copy->secondSum_ = secondSum_;
    copy->category_ = category_;
    copy->classType_ = classType_;
    copy->setIndexNumber(indexNumber());
    // A field added to RareFields is copied along with the group here, but needs its own lines in
    // encodeWithCoder and initWithCoder to survive archiving.
    copy->rare_ = rare_;
    copy->isQuantitative_ = isQuantitative_;
    copy->ofxId_ = ofxId_;
    copy->payee_ = payee_;
    copy->transactionClassType_ = transactionClassType_;
    copy->isBalanceChange_ = isBalanceChange_;
    // Copies the pointer only: a change made inside the rule through one record shows in the
    // other.
    copy->periodicity_ = periodicity_;
    copy->links_ = links_;
    copy->setIsDeleted(isDeleted());
    copy->isCleared_ = isCleared_;
    return copy;
}

std::shared_ptr<Currency> Transaction::currency() const {
    return currencyOf(cashFlow_);
}

std::shared_ptr<Currency> Transaction::secondCurrency() const {
    return currencyOf(secondCashFlow_);
}

double Transaction::defaultCurrencyValue() const {
    return value() / rateOf(currency());
}

// Types 7 and 8 return the sum unconverted. For the others the rate counts units of the account's
// currency per unit of the default one: 50 at a rate of 1.25 is 40.
double Transaction::defaultCurrencySum() const {
    const std::int32_t type = typeIdentifier();
    if (type == 7 || type == 8)
        return sum();
    return sum() / rateOf(currency());
}

// Divides by the second account's rate, not the first's: 100 leaving at rate 1 and arriving as 125
// at rate 1.25 are worth 100 on both sides.
double Transaction::defaultCurrencySecondSum() const {
    return secondSum_ / rateOf(secondCurrency());
}

double Transaction::defaultCurrencyInterest() const {
    return interest() / rateOf(currency());
}

double Transaction::defaultCurrencyPrincipal() const {
    return principal() / rateOf(currency());
}

double Transaction::defaultCurrencyExtraPayment() const {
    return extraPayment() / rateOf(currency());
}

// Gives the amount the record shows when listed under one account. The first matching test wins:
// no account, or the cash flow account, gives the whole sum, even if that account also fills
// another role in the record. An account that matches no test gets the whole sum too.
double Transaction::sumShowBalance(const std::shared_ptr<Balance>& account) const {
    if (!account || sameAccount(account, cashFlow_))
        return sum();
    const std::int32_t type = typeIdentifier();
    if (type == 2 && sameAccount(account, secondCashFlow_))
        return secondSum_;
    // With a sum of 500 made up of 400 principal, 80 interest and 20 extra payment, the loan
    // account shows 420.
    if (type == 6 && sameAccount(account, liabilities()))
        return principal() + extraPayment(); // the interest does not reduce the loan
    // Without isBalanceChange_ the record shows 0 on the liability account of type 5 and, below,
    // on the asset account of type 3; with it, both fall through to the whole sum.
    if (type == 5 && !isBalanceChange_ && sameAccount(account, liabilities()))
        return 0;
    if (type == 3 && !isBalanceChange_ && sameAccount(account, assets()))
        return 0;
    return sum();
}

// A record without a type gives -1, which matches no case in titleString or sumShowBalance and
// fails the "at least 2" test in descriptionStringForTitle, so those need no null check.
std::int32_t Transaction::typeIdentifier() const {
    return transactionType_ ? transactionType_->identifier() : -1;
}

bool Transaction::isRegistered() const {
    return transactionClassType_ == kRegistered || transactionClassType_ == kImported;
}

bool Transaction::hasPlanTransaction() const {
    return planPrimaryKey() && !planPrimaryKey()->empty();
}

// Tests kRegistered itself instead of calling isRegistered, so an imported record is left out even
// when it has a plan key.
bool Transaction::isRegisteredClassTypeFromPlanTransaction() const {
    return hasPlanTransaction() && transactionClassType_ == kRegistered && canShowInCalendar();
}

bool Transaction::canShowInCalendar() const {
    return !(transactionType_ && transactionType_->isSystemTransactionType());
}

bool Transaction::isIncome() const {
    return transactionType_ && transactionType_->isIncome();
}

std::string Transaction::typeName() const {
    return transactionType_ ? transactionType_->name() : std::string();
}

// The result is none only for types 0 and 1 without a category. Elsewhere a missing account counts
// as an empty name, so type 2 without accounts still gives " > ". Types 7 and 8 take the first
// account that is set, in the order tested.
std::optional<std::string> Transaction::titleString() {
    switch (typeIdentifier()) {
    case 0:
    case 1:
        if (!category_)
            return std::nullopt;
        return category_->fullNameWithoutDescription();
    case 2:
        return (cashFlow_ ? cashFlow_->name() : std::string()) + " > " +
               (secondCashFlow_ ? secondCashFlow_->name() : std::string());
    case 3:
    case 4:
        return assets() ? assets()->name() : std::string();
    case 5:
    case 6:
        return liabilities() ? liabilities()->name() : std::string();
    case 7:
    case 8:
        if (cashFlow_)
            return cashFlow_->name();
        if (liabilities())
            return liabilities()->name();
        if (assets())
            return assets()->name();
        return std::string();
    default:
        return std::string();
    }
}

std::string Transaction::descriptionStringForTitle() {
    std::string q;
    // Types 0 and 1 already have the category as their title, so it is added only from 2 up. Type
    // 2 with category "Fees", check number 12, payee "Bank" and description "May" gives "Fees #12
    // Bank May".
    if (typeIdentifier() >= 2 && category_)
        q = category_->fullNameWithoutDescription();
    if (!checkNumber().empty())
        appendPart(q, "#" + checkNumber());
    if (payee_)
        appendPart(q, payee_->name());
    if (!description().empty())
        appendPart(q, description());
    return q;
}

std::string Transaction::titleStringForBalance() {
    std::string title;
    if (canShowInCalendar())
        title = titleString().value_or("");
    else
        title = typeName();
    // The type name steps in only when there is no description either; otherwise the empty title
    // is returned as it is.
    if (title.empty() && descriptionStringForTitle().empty())
        return typeName();
    return title;
}

std::string Transaction::titleStringWithDescription() {
    const std::string title = titleString().value_or("");
    const std::string part = descriptionStringForTitle();
    // "Food" and "#12 Bank" give "Food (#12 Bank)"; if one is empty the other stands alone without
    // brackets, and if both are, the type name is used.
    if (!title.empty() && !part.empty())
        return title + " (" + part + ")";
    if (!part.empty())
        return part;
    if (!title.empty())
        return title;
    return typeName();
}

std::string Transaction::classTypeTitle(std::int32_t classType) {
    // A key's position is its class type number, so the order is fixed; a new type also needs the
    // range test below widened.
    static const char* const keys[] = {
        "TransactionClassTypeRegistered", "TransactionClassTypePlanned",
        "TransactionClassTypeAutomatic", "TransactionClassTypeImported",
        "TransactionClassTypeTemplate"};
    if (classType < 0 || classType > 4)
        return {};
    return localizedString(keys[classType]);
}

void Transaction::encodeWithCoder(platform::Coder& coder) const {
    // The archive carries the attachment files as they are on disk, not as last held.
    auto& self = const_cast<Transaction&>(*this);
    // No attachments are encoded in this method itself, so they have to be loaded before the base
    // class encodes its part.
    self.loadImageArray();
    self.loadSoundArray();
    BaseModelObject::encodeWithCoder(coder);
    coder.encodeObject(transactionType_, "transactionType");
    coder.encodeObject(cashFlow_, "cashFlow");
    coder.encodeObject(secondCashFlow_, "secondCashFlow");
    coder.encodeObject(assets(), "assets");
    coder.encodeObject(liabilities(), "liabilities");
    coder.encodeDouble(secondSum_, "secondSum");
    coder.encodeObject(category_, "category");
    coder.encodeObject(classType_, "classType");
    coder.encodeDouble(interest(), "interest");
    coder.encodeDouble(principal(), "principal");
    coder.encodeDouble(extraPayment(), "extraPayment");
    coder.encodeBool(isQuantitative_, "isQuantitative");
    coder.encodeObject(ofxId_, "ofxId");
    coder.encodeObject(ofx().sic, "ofxSIC");
    coder.encodeObject(ofx().trnType, "ofxTRNTYPE");
    coder.encodeObject(ofx().payeeId, "ofxPAYEEID");
    coder.encodeObject(ofx().name, "ofxNAME");
    coder.encodeObject(ofx().memo, "ofxMEMO");
    coder.encodeObject(payee_, "payee");
    coder.encodeInt32(transactionClassType_, "transactionClassType");
    coder.encodeBool(isBalanceChange_, "isBalanceChange");
    coder.encodeObject(periodicity_, "periodicity");
    coder.encodeObject(planPrimaryKey(), "planPrimaryKey");
    coder.encodeObject(planDate(), "planDate");
    coder.encodeObject(balanceAdjasmentPK(), "balanceAdjasmentPK");
    // Written as a 32-bit 1 or 0; initWithCoder looks at the low byte alone, so 1 reads as true
    // and 256 as false.
    coder.encodeInt32(isCleared_ ? 1 : 0, "isCleared");
    coder.encodeObject(checkNumber(), "checkNumber");
}

void Transaction::initWithCoder(platform::Coder& coder) {
    BaseModelObject::initWithCoder(coder);
    transactionType_ = coder.decodeRecordForKey<TransactionType>("transactionType");
    cashFlow_ = coder.decodeRecordForKey<Balance>("cashFlow");
    secondCashFlow_ = coder.decodeRecordForKey<Balance>("secondCashFlow");
    setAssets(coder.decodeRecordForKey<Balance>("assets"));
    setLiabilities(coder.decodeRecordForKey<Balance>("liabilities"));
    secondSum_ = decodeFiniteDouble(coder, "secondSum");
    category_ = coder.decodeRecordForKey<Categories>("category");
    classType_ = coder.decodeRecordForKey<ClassType>("classType");
    setInterest(decodeFiniteDouble(coder, "interest"));
    setPrincipal(decodeFiniteDouble(coder, "principal"));
    setExtraPayment(decodeFiniteDouble(coder, "extraPayment"));
    isQuantitative_ = coder.decodeBoolForKey("isQuantitative");
    ofxId_ = coder.decodeStringForKey("ofxId").value_or("");
    OfxTexts texts{coder.decodeStringForKey("ofxSIC").value_or(""),
                   coder.decodeStringForKey("ofxTRNTYPE").value_or(""),
                   coder.decodeStringForKey("ofxPAYEEID").value_or(""),
                   coder.decodeStringForKey("ofxNAME").value_or(""),
                   coder.decodeStringForKey("ofxMEMO").value_or("")};
    // Five empty texts, as from an archive without these keys, leave ofx_ reset instead of holding
    // a block of blanks.
    if (texts.sic.empty() && texts.trnType.empty() && texts.payeeId.empty() && texts.name.empty() &&
        texts.memo.empty())
        ofx_.reset();
    else
        ofx_.set(std::move(texts));
    payee_ = coder.decodeRecordForKey<Payee>("payee");
    transactionClassType_ = coder.decodeInt32ForKey("transactionClassType");
    isBalanceChange_ = coder.decodeBoolForKey("isBalanceChange");
    periodicity_ = coder.decodeRecordForKey<Periodicity>("periodicity");
    // Emptied first, so no link from the record's earlier state remains when it is decoded into
    // again.
    links_.reset();
    setPlanPrimaryKey(coder.decodeStringForKey("planPrimaryKey"));
    setPlanDate(coder.decodeDateForKey("planDate"));
    setBalanceAdjasmentPK(coder.decodeStringForKey("balanceAdjasmentPK").value_or(""));
    // Older writers stored the flag in a wider integer; its low byte is the flag.
    isCleared_ = (coder.decodeInt32ForKey("isCleared") & 0xff) != 0;
    setCheckNumber(coder.decodeStringForKey("checkNumber").value_or(""));
}

} // namespace ledrix
