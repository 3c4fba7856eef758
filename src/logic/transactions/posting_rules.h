// PostingRules: the sign rules by which a posted transaction moves the sums of the accounts it
// names. They are pure functions over plain facts (type, amounts, flags, and per account its kind,
// reconciliation flag, currency rate and newest sale date), so the transaction logic's posting,
// the account logic's recount and the running balances of a register all read one table:
//
//   PostingFacts facts{...};
//   for (const SumChange& change : PostingRules::postingChanges(facts))
//       account(change.role).sum += change.sum;        // unposting subtracts the same changes
//
// Design notes (the invariants the callers rely on):
// 1. Posting and the recount agree on every term: postingChanges of a transaction is exactly the
//    difference that transaction makes to each account's recount. An account that is the paying
//    account of a kind the recount does not count for that type (an asset or liability paying an
//    expense, say) is not moved either, so a sum never jumps after a recount.
// 2. Amounts that arrive in an asset or loan account (asset purchase, loan received, loan payment)
//    are converted from the paying account's currency into the receiving account's currency at
//    current rates: amount / rate(paying) * rate(receiving). A transaction without a paying
//    account counts in the default currency (rate 1). The recount converts the same terms alike.
// 3. An asset's value counts only rows dated on or after the asset's newest sale, so posting a row
//    dated before that sale moves nothing. A sale itself moves no asset sum: the caller retires the
//    asset and recounts it.
// 4. A change reaches an account's cleared sum exactly when the account keeps one (useReconcile)
//    and the transaction is cleared.
// 5. The register's effect (transactionSumForBalance) is the unconverted sum of the terms in which
//    the account takes part, as the recount states them, without the since-the-sale limit: the
//    register sets an asset's running value to 0 after each sale itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ledrix {

// The part an account plays in a transaction.
enum class PostingRole { CashFlow, SecondCashFlow, Assets, Liabilities };

struct PostingAccount {
    std::int32_t kind = 0; // 0 cash, 1 credit card, 2 asset, 3 liability
    bool useReconcile = false;
    bool retired = false; // the stored deleted mark of a sold asset or a repaid loan
    double rate = 1;      // units of the account's currency per unit of the default currency
    // For an asset: the stored date (whole seconds) of its newest sale, if it was ever sold.
    std::optional<std::int64_t> latestSaleDate;
};

struct PostingFacts {
    std::int32_t typeIdentifier = 0; // 0 to 8; any other value posts nothing
    double sum = 0;
    double secondSum = 0;
    double principal = 0;
    double extraPayment = 0;
    bool isBalanceChange = false;
    bool isCleared = true;
    std::int64_t date = 0; // stored seconds
    std::optional<PostingAccount> cashFlow;
    std::optional<PostingAccount> secondCashFlow;
    std::optional<PostingAccount> assets;
    std::optional<PostingAccount> liabilities;
};

// The change posting makes to the account in one role; unposting applies its opposite.
struct SumChange {
    PostingRole role;
    double sum = 0;
    double clearedSum = 0;
};

class PostingRules {
public:
    static constexpr std::int32_t kExpense = 0;
    static constexpr std::int32_t kIncome = 1;
    static constexpr std::int32_t kTransfer = 2;
    static constexpr std::int32_t kAssetPurchase = 3;
    static constexpr std::int32_t kAssetSale = 4;
    static constexpr std::int32_t kLoanReceived = 5;
    static constexpr std::int32_t kLoanPayment = 6;
    static constexpr std::int32_t kOpeningBalance = 7;
    static constexpr std::int32_t kBalanceAdjustment = 8;

    // The changes posting makes, one per role whose account is present and moves (a zero change
    // is left out). The same account in two roles gets two changes.
    static std::vector<SumChange> postingChanges(const PostingFacts& facts);
    // The terms of the account in `role` (none when the transaction names no account there).
    static const std::optional<PostingAccount>& accountInRole(const PostingFacts& facts,
                                                              PostingRole role);

    // The term of one role in the recount of an account of `kind`, in the transaction's own
    // amounts (no conversion, no sale limit).
    static double recountTerm(std::int32_t kind, PostingRole role, const PostingFacts& facts);

    // The signed change of the account's sum when it is the paying account (the statement
    // import's count over its rows); for a transfer `isCashFlow`/`isSecondCashFlow` say which
    // sides the account is. Amounts unconverted.
    static double changeCashFlow(std::int32_t kind, bool isCashFlow, bool isSecondCashFlow,
                                 const PostingFacts& facts);

    // The effect of the transaction on an account of `kind` that plays the given roles (an account
    // may play several): the running balance step of a register.
    static double transactionSumForBalance(std::int32_t kind, const std::vector<PostingRole>& roles,
                                           const PostingFacts& facts);
};

} // namespace ledrix
