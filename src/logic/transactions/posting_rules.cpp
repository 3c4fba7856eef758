// The terms below are those of the account recount, one function per account kind; see the
// header's design notes for why posting reads the same terms.
#include "logic/transactions/posting_rules.h"

namespace ledrix {
namespace {

using R = PostingRules;

bool isOneOf(std::int32_t type, std::initializer_list<std::int32_t> types) {
    for (std::int32_t t : types)
        if (t == type)
            return true;
    return false;
}

// The part of a loan payment that lowers the debt. With sum 500, principal 400 and extraPayment
// 50, a paying cash account falls by 500 but the loan by 450.
double principalAndExtra(const PostingFacts& f) {
    return f.principal + f.extraPayment;
}

// Cash takes part only as payer or as receiver of a transfer. A transfer with sum 100 and
// secondSum 90 gives -100 on the paying side and 90 on the receiving side.
double cashTerm(PostingRole role, const PostingFacts& f) {
    const std::int32_t type = f.typeIdentifier;
    switch (role) {
    case PostingRole::CashFlow:
        if (isOneOf(type, {R::kIncome, R::kAssetSale, R::kLoanReceived, R::kOpeningBalance,
                           R::kBalanceAdjustment}))
            return f.sum;
        if (isOneOf(type, {R::kExpense, R::kTransfer, R::kAssetPurchase, R::kLoanPayment}))
            return -f.sum;
        return 0;
    case PostingRole::SecondCashFlow:
        return type == R::kTransfer ? f.secondSum : 0;
    default:
        return 0;
    }
}

// Credit cards and liabilities count what is owed, so their signs are the other way round.
double creditCardTerm(PostingRole role, const PostingFacts& f) {
    const std::int32_t type = f.typeIdentifier;
    switch (role) {
    case PostingRole::CashFlow:
        // An expense of 40 raises the amount owed by 40. Opening balances and adjustments keep
        // their sign for every kind, because they are already stated in the account's own
        // direction.
        if (isOneOf(type, {R::kExpense, R::kTransfer, R::kAssetPurchase, R::kLoanPayment,
                           R::kOpeningBalance, R::kBalanceAdjustment}))
            return f.sum;
        if (isOneOf(type, {R::kIncome, R::kAssetSale, R::kLoanReceived}))
            return -f.sum;
        return 0;
    case PostingRole::SecondCashFlow:
        return type == R::kTransfer ? -f.secondSum : 0;
    case PostingRole::Liabilities:
        if (type == R::kLoanReceived && f.isBalanceChange)
            return f.sum;
        if (type == R::kLoanPayment)
            return -principalAndExtra(f);
        return 0;
    default:
        return 0;
    }
}

// An asset sale matches no case here and gives 0 in every role; transactionSumForBalance subtracts
// it separately for the register.
double assetTerm(PostingRole role, const PostingFacts& f) {
    const std::int32_t type = f.typeIdentifier;
    switch (role) {
    case PostingRole::CashFlow:
        if (type == R::kTransfer)
            return -f.sum;
        if (isOneOf(type, {R::kOpeningBalance, R::kBalanceAdjustment}))
            return f.sum;
        return 0;
    case PostingRole::SecondCashFlow:
        return type == R::kTransfer ? f.secondSum : 0;
    case PostingRole::Assets:
        // Without isBalanceChange the purchase leaves the asset's value alone, though the paying
        // account's term is unaffected by the flag.
        return type == R::kAssetPurchase && f.isBalanceChange ? f.sum : 0;
    default:
        return 0;
    }
}

double liabilityTerm(PostingRole role, const PostingFacts& f) {
    const std::int32_t type = f.typeIdentifier;
    switch (role) {
    case PostingRole::CashFlow:
        // A transfer out of a liability raises the debt, and one into it lowers the debt by
        // secondSum.
        if (isOneOf(type, {R::kTransfer, R::kOpeningBalance, R::kBalanceAdjustment}))
            return f.sum;
        return 0;
    case PostingRole::SecondCashFlow:
        return type == R::kTransfer ? -f.secondSum : 0;
    case PostingRole::Liabilities:
        if (type == R::kLoanReceived && f.isBalanceChange)
            return f.sum;
        if (type == R::kLoanPayment)
            return -principalAndExtra(f);
        return 0;
    default:
        return 0;
    }
}

// Of an asset's terms, all but a transfer out count only since the asset's newest sale.
bool countsSinceSaleOnly(PostingRole role, const PostingFacts& f) {
    // A transfer into the asset is still limited by the sale date, since it arrives under
    // SecondCashFlow.
    return !(role == PostingRole::CashFlow && f.typeIdentifier == R::kTransfer);
}

} // namespace

// The result refers into the facts passed in, so they must outlive it; a temporary would leave it
// dangling.
const std::optional<PostingAccount>& PostingRules::accountInRole(const PostingFacts& f,
                                                                 PostingRole role) {
    switch (role) {
    case PostingRole::CashFlow:
        return f.cashFlow;
    case PostingRole::SecondCashFlow:
        return f.secondCashFlow;
    case PostingRole::Assets:
        return f.assets;
    case PostingRole::Liabilities:
        break;
    }
    return f.liabilities;
}

// An unknown kind gives 0, which postingChanges then leaves out.
double PostingRules::recountTerm(std::int32_t kind, PostingRole role, const PostingFacts& facts) {
    switch (kind) {
    case 0:
        return cashTerm(role, facts);
    case 1:
        return creditCardTerm(role, facts);
    case 2:
        return assetTerm(role, facts);
    case 3:
        return liabilityTerm(role, facts);
    default:
        return 0;
    }
}

std::vector<SumChange> PostingRules::postingChanges(const PostingFacts& facts) {
    std::vector<SumChange> changes;
    // Divisor for the asset and loan terms: a purchase of 200 with paying rate 2 and asset rate 3
    // becomes 200 / 2 * 3 = 300. A rate of 0 skips the conversion, which avoids dividing by zero.
    const double payingRate = facts.cashFlow ? facts.cashFlow->rate : 1.0;
    for (PostingRole role : {PostingRole::CashFlow, PostingRole::SecondCashFlow,
                             PostingRole::Assets, PostingRole::Liabilities}) {
        const std::optional<PostingAccount>& account = PostingRules::accountInRole(facts, role);
        if (!account)
            continue;
        double change = recountTerm(account->kind, role, facts);
        // The comparison is strict: with the newest sale at 1000, a purchase dated 999 is dropped
        // and one dated 1000 counts. A transfer out dated 999 counts as well.
        if (account->kind == 2 && account->latestSaleDate &&
            facts.date < *account->latestSaleDate && countsSinceSaleOnly(role, facts))
            change = 0;
        // A transfer carries its own amount for the receiving side (secondSum, in that account's
        // currency); asset and loan terms arrive in the paying account's currency.
        if ((role == PostingRole::Assets || role == PostingRole::Liabilities) && payingRate != 0)
            change = change / payingRate * account->rate;
        if (change == 0)
            continue;
        // Decided per account, so one cleared transaction can move the cleared sum of one side and
        // leave the other side's at 0.
        const bool cleared = account->useReconcile && facts.isCleared;
        changes.push_back({role, change, cleared ? change : 0.0});
    }
    return changes;
}

double PostingRules::changeCashFlow(std::int32_t kind, bool isCashFlow, bool isSecondCashFlow,
                                    const PostingFacts& facts) {
    // The two side flags matter for transfers only; any other type is taken as paid from this
    // account, even when both are false.
    if (facts.typeIdentifier != kTransfer)
        return recountTerm(kind, PostingRole::CashFlow, facts);
    // An account on both sides gets both terms: for cash, sum 100 and secondSum 90 give -100 + 90
    // = -10. With neither flag set the result is 0.
    double change = 0;
    if (isCashFlow)
        change += recountTerm(kind, PostingRole::CashFlow, facts);
    if (isSecondCashFlow)
        change += recountTerm(kind, PostingRole::SecondCashFlow, facts);
    return change;
}

// Adds one term per listed role, so a role listed twice counts twice and an empty list gives 0.
// For an asset in the Assets role, a sale of 500 has a recount term of 0 and ends as -500.
double PostingRules::transactionSumForBalance(std::int32_t kind,
                                              const std::vector<PostingRole>& roles,
                                              const PostingFacts& facts) {
    double effect = 0;
    for (PostingRole role : roles) {
        effect += recountTerm(kind, role, facts);
        // The register shows a sale leaving the asset, then restarts its value at 0.
        if (kind == 2 && role == PostingRole::Assets && facts.typeIdentifier == kAssetSale)
            effect -= facts.sum;
    }
    return effect;
}

} // namespace ledrix
