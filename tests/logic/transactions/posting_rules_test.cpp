/*
 * Checks the posting rules, which turn one transaction into balance changes for up to four account
 * roles, against two independent statements of the same arithmetic. The first is a set of
 * hand-written results: a sign table for the paying account and a list of named cases for the
 * other roles, currency conversion and sale dates. The second is a list of recount terms,
 * evaluated over random transactions and compared with posting account by account. Small builders
 * supply the accounts and facts, and a lookup that answers 0 for an untouched role lets results be
 * compared without asking whether a change was listed.
 */
#include "logic/transactions/posting_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace ledrix {
namespace {

// These values also serve as column indexes into kPayingSign and as account numbers in the random
// test, so they must stay 0 to 3 in this order.
constexpr std::int32_t kCash = 0, kCard = 1, kAsset = 2, kLiability = 3;

// With the default rate of 1 on both accounts no conversion shows in the result. The latest sale
// date is not set here; cases that depend on it set it afterwards.
PostingAccount account(std::int32_t kind, bool reconcile = false, double rate = 1) {
    PostingAccount a;
    a.kind = kind;
    a.useReconcile = reconcile;
    a.rate = rate;
    return a;
}

// The change of one role, 0 when posting leaves that role alone.
SumChange changeOf(const std::vector<SumChange>& changes, PostingRole role) {
    // The first match wins, so a role listed twice would show only its first change.
    for (const SumChange& c : changes)
        if (c.role == role)
            return c;
    return {role, 0, 0};
}

// The paying account's change by type (rows 0 to 9) and kind (columns cash, card, asset,
// liability), as a multiple of the amount; type 2 has no second account here.
constexpr int kPayingSign[10][4] = {
    {-1, +1, 0, 0},   // expense
    {+1, -1, 0, 0},   // income
    {-1, +1, -1, +1}, // transfer out
    {-1, +1, 0, 0},   // asset purchase
    {+1, -1, 0, 0},   // asset sale
    {+1, -1, 0, 0},   // loan received
    {-1, +1, 0, 0},   // loan payment
    {+1, +1, +1, +1}, // opening balance
    {+1, +1, +1, +1}, // balance adjustment
    {0, 0, 0, 0},     // unknown type
};

// Runs all 160 combinations of 10 types, 4 kinds, reconciling or not, cleared or not, with only
// the paying account present.
TEST(PostingTable, PayingAccountByTypeKindAndCleared) {
    for (std::int32_t type = 0; type < 10; ++type)
        for (std::int32_t kind = 0; kind < 4; ++kind)
            for (bool reconcile : {false, true})
                for (bool cleared : {false, true}) {
                    PostingFacts f;
                    f.typeIdentifier = type;
                    f.sum = 40;
                    f.isCleared = cleared;
                    f.cashFlow = account(kind, reconcile);
                    const SumChange c =
                        changeOf(PostingRules::postingChanges(f), PostingRole::CashFlow);
                    // For example, income (type 1) on a card (kind 1) has sign -1, so 40 becomes
                    // -40: income lowers what the card owes. Exact comparison is fine because
                    // small whole numbers are represented exactly.
                    const double expected = 40.0 * kPayingSign[type][kind];
                    SCOPED_TRACE("type " + std::to_string(type) + " kind " + std::to_string(kind) +
                                 (reconcile ? " reconciling" : "") + (cleared ? " cleared" : ""));
                    EXPECT_EQ(c.sum, expected);
                    // The cleared sum follows the full sum only when the account reconciles and
                    // the transaction is cleared; if either is missing it stays 0.
                    EXPECT_EQ(c.clearedSum, reconcile && cleared ? expected : 0.0);
                    // Asking for the paying side alone must give the full change whatever the two
                    // cleared flags say.
                    EXPECT_EQ(PostingRules::changeCashFlow(kind, true, false, f), expected);
                }
}

struct PostingCase {
    const char* name;
    PostingFacts facts;
    // Lists every role that must change; a role left out must not appear in the result at all.
    std::map<PostingRole, std::pair<double, double>> expected; // role -> (sum, cleared sum)
};

// Leaves isCleared and isBalanceChange at their defaults. The cases rely on these being true and
// false: cleared sums such as 10 and -280 are expected without setting the first, and loans or
// assets stay untouched unless the second is set.
PostingFacts facts(std::int32_t type, double sum, std::optional<PostingAccount> cashFlow) {
    PostingFacts f;
    f.typeIdentifier = type;
    f.sum = sum;
    f.cashFlow = cashFlow;
    return f;
}

std::vector<PostingCase> postingCases() {
    std::vector<PostingCase> cases;
    {
        PostingFacts f = facts(PostingRules::kTransfer, 100, account(kCash));
        f.secondSum = 100;
        // A card's sum is what is owed, so 100 arriving there counts as -100.
        f.secondCashFlow = account(kCard);
        cases.push_back(
            {"transfer from cash pays off a card",
             f,
             {{PostingRole::CashFlow, {-100, 0}}, {PostingRole::SecondCashFlow, {-100, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kTransfer, 70, account(kLiability));
        // The second sum is used as it stands. Applying the target's rate again would give 17.5
        // instead of 35.
        f.secondSum = 35; // arrives in the target's currency
        f.secondCashFlow = account(kAsset, false, 0.5);
        cases.push_back(
            {"transfer out of a liability raises what is owed",
             f,
             {{PostingRole::CashFlow, {70, 0}}, {PostingRole::SecondCashFlow, {35, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kTransfer, 10, account(kCash, false));
        f.secondSum = 10;
        f.secondCashFlow = account(kCash, true);
        cases.push_back(
            {"cleared transfer moves only the reconciling side's cleared sum",
             f,
             {{PostingRole::CashFlow, {-10, 0}}, {PostingRole::SecondCashFlow, {10, 10}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kLoanPayment, 300, account(kCash));
        // Only principal plus extra payment reduces the loan: 250 + 30 = 280. The other 20 of the
        // 300 leaves the cash account and reaches no other.
        f.principal = 250;
        f.extraPayment = 30;
        f.liabilities = account(kLiability, true);
        cases.push_back(
            {"loan payment: interest moves the paying account only",
             f,
             {{PostingRole::CashFlow, {-300, 0}}, {PostingRole::Liabilities, {-280, -280}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kLoanPayment, 300, account(kCash, false, 2));
        f.principal = 250;
        f.extraPayment = 30;
        // Conversion multiplies by the target's rate and divides by the paying account's: 280 * 4
        // / 2 = 560. The loan is a card here, which is reduced just like a liability.
        f.liabilities = account(kCard, false, 4);
        cases.push_back(
            {"loan payment into a loan kept in another currency is converted",
             f,
             {{PostingRole::CashFlow, {-300, 0}}, {PostingRole::Liabilities, {-560, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kLoanReceived, 100, account(kCash, false, 2));
        f.isBalanceChange = true;
        // 100 * 3 / 2 = 150. Unlike a loan payment, receiving a loan moves it only when
        // isBalanceChange is set.
        f.liabilities = account(kLiability, false, 3);
        cases.push_back(
            {"loan received raises the loan in its own currency",
             f,
             {{PostingRole::CashFlow, {100, 0}}, {PostingRole::Liabilities, {150, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kLoanReceived, 100, account(kCash));
        f.liabilities = account(kLiability);
        cases.push_back({"loan received without balance change leaves the loan alone",
                         f,
                         {{PostingRole::CashFlow, {100, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kAssetPurchase, 100, account(kCash, false, 2));
        f.isBalanceChange = true;
        // 100 * 4 / 2 = 200, and since this account reconciles, the cleared sum moves by the
        // converted 200 too.
        f.assets = account(kAsset, true, 4);
        cases.push_back({"asset purchase converted into the asset's currency",
                         f,
                         {{PostingRole::CashFlow, {-100, 0}}, {PostingRole::Assets, {200, 200}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kAssetPurchase, 100, account(kCard));
        f.assets = account(kAsset);
        cases.push_back({"asset purchase without balance change leaves the asset alone",
                         f,
                         {{PostingRole::CashFlow, {100, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kAssetPurchase, 100, account(kCash));
        f.isBalanceChange = true;
        f.date = 999;
        f.assets = account(kAsset);
        f.assets->latestSaleDate = 1000;
        cases.push_back({"asset purchase dated before the asset's newest sale",
                         f,
                         {{PostingRole::CashFlow, {-100, 0}}}});
        // The earlier case holds its own copy of the facts, so changing the date here does not
        // alter it. The limit is inclusive: 999 is before the sale at 1000 and skips the asset,
        // 1000 is not and counts.
        f.date = 1000;
        cases.push_back({"asset purchase dated at the asset's newest sale",
                         f,
                         {{PostingRole::CashFlow, {-100, 0}}, {PostingRole::Assets, {100, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kTransfer, 60, account(kAsset));
        f.secondSum = 60;
        f.secondCashFlow = account(kAsset);
        f.date = 5;
        // Both sides have a sale later than the transfer, which shows that the date check applies
        // to money arriving in an asset and not to money leaving it.
        f.cashFlow->latestSaleDate = 10;
        f.secondCashFlow->latestSaleDate = 10;
        cases.push_back({"before a sale a transfer still leaves the asset but does not arrive",
                         f,
                         {{PostingRole::CashFlow, {-60, 0}}}});
    }
    {
        PostingFacts f = facts(PostingRules::kAssetSale, 500, account(kCash));
        f.assets = account(kAsset);
        cases.push_back({"asset sale moves the paying account; the asset is recounted",
                         f,
                         {{PostingRole::CashFlow, {500, 0}}}});
    }
    cases.push_back({"opening balance without an account", facts(7, 200, std::nullopt), {}});
    cases.push_back({"unknown type posts nothing", facts(9, 200, account(kCash, true)), {}});
    return cases;
}

TEST(PostingTable, OtherAccountsConversionAndSales) {
    for (const PostingCase& c : postingCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<SumChange> changes = PostingRules::postingChanges(c.facts);
        // The loop below visits only the roles returned, so this count is what catches an expected
        // role that is missing.
        EXPECT_EQ(changes.size(), c.expected.size());
        for (const SumChange& change : changes) {
            auto it = c.expected.find(change.role);
            // Must be an ASSERT, since the next lines dereference the iterator.
            ASSERT_NE(it, c.expected.end()) << "unexpected role " << int(change.role);
            EXPECT_DOUBLE_EQ(change.sum, it->second.first);
            EXPECT_DOUBLE_EQ(change.clearedSum, it->second.second);
        }
    }
}

// The recount's terms as its statements list them: which column, where the account stands, for
// which types, with which sign, and whether isBalanceChange=1 is required.
enum class Column { Sum, SecondSum, PrincipalAndExtra };
struct RecountTerm {
    std::int32_t kind;
    PostingRole role;
    std::vector<std::int32_t> types;
    Column column;
    int sign;
    bool needsBalanceChange;
};

// The list is built once and lives until the program ends, so the returned reference stays valid.
// It has no term for an asset in a sale (type 4), nor for a role that does not suit the kind, such
// as cash in the Assets role; posting must give 0 there as well.
const std::vector<RecountTerm>& recountStatements() {
    using P = PostingRole;
    static const std::vector<RecountTerm> terms = {
        {kCash, P::CashFlow, {4, 5, 8, 7, 1}, Column::Sum, +1, false},
        {kCash, P::SecondCashFlow, {2}, Column::SecondSum, +1, false},
        {kCash, P::CashFlow, {2}, Column::Sum, -1, false},
        {kCash, P::CashFlow, {0, 3, 6}, Column::Sum, -1, false},
        {kCard, P::CashFlow, {2, 6, 3, 8, 7, 0}, Column::Sum, +1, false},
        {kCard, P::SecondCashFlow, {2}, Column::SecondSum, -1, false},
        {kCard, P::CashFlow, {1, 5, 4}, Column::Sum, -1, false},
        {kCard, P::Liabilities, {5}, Column::Sum, +1, true},
        {kCard, P::Liabilities, {6}, Column::PrincipalAndExtra, -1, false},
        {kAsset, P::CashFlow, {2}, Column::Sum, -1, false},
        {kAsset, P::Assets, {3}, Column::Sum, +1, true},
        {kAsset, P::CashFlow, {7, 8}, Column::Sum, +1, false},
        {kAsset, P::SecondCashFlow, {2}, Column::SecondSum, +1, false},
        {kLiability, P::Liabilities, {6}, Column::PrincipalAndExtra, -1, false},
        {kLiability, P::Liabilities, {5}, Column::Sum, +1, true},
        {kLiability, P::CashFlow, {7, 8}, Column::Sum, +1, false},
        {kLiability, P::SecondCashFlow, {2}, Column::SecondSum, -1, false},
        {kLiability, P::CashFlow, {2}, Column::Sum, +1, false},
    };
    return terms;
}

// Adds up every term that fits the account's kind, one of its roles and the transaction's type. A
// card that both pays and receives a transfer of 30 arriving as 20 matches two terms: +30 - 20 =
// 10. With no roles the result is 0.
double recountOf(std::int32_t kind, const std::vector<PostingRole>& roles, const PostingFacts& f) {
    double total = 0;
    for (const RecountTerm& t : recountStatements()) {
        if (t.kind != kind || (t.needsBalanceChange && !f.isBalanceChange))
            continue;
        bool typeMatches = false;
        for (std::int32_t type : t.types)
            typeMatches = typeMatches || type == f.typeIdentifier;
        bool roleMatches = false;
        for (PostingRole role : roles)
            roleMatches = roleMatches || role == t.role;
        if (!typeMatches || !roleMatches)
            continue;
        const double amount = t.column == Column::Sum         ? f.sum
                              : t.column == Column::SecondSum ? f.secondSum
                                                              : f.principal + f.extraPayment;
        total += t.sign * amount;
    }
    return total;
}

// Random transactions over four accounts of one currency, some accounts in several roles:
// posting moves every account by exactly what the recount's statements count for it, and
// unposting everything brings every sum back to 0.
TEST(PostingTable, AgreesWithTheRecountStatements) {
    // The fixed seed repeats the same transactions on each run with the same standard library, so
    // the index in a failure message can be reproduced.
    std::mt19937 random(12);
    // Type 9 is included so that unknown types are checked to move nothing.
    std::uniform_int_distribution<int> pick(0, 3), type(0, 9), amount(1, 1000), coin(0, 1);
    std::map<int, double> posted;
    std::vector<PostingFacts> history;
    for (int i = 0; i < 2000; ++i) {
        PostingFacts f;
        f.typeIdentifier = type(random);
        f.sum = amount(random);
        f.secondSum = amount(random);
        f.principal = amount(random);
        f.extraPayment = amount(random);
        f.isBalanceChange = coin(random);
        // account number n has kind n; -1 means absent
        int numbers[4];
        for (int& n : numbers)
            n = coin(random) ? pick(random) : -1;
        // The order must match the numeric values of PostingRole, because the index is cast to a
        // role below.
        std::optional<PostingAccount>* slots[4] = {&f.cashFlow, &f.secondCashFlow, &f.assets,
                                                   &f.liabilities};
        for (int r = 0; r < 4; ++r)
            if (numbers[r] >= 0)
                *slots[r] = account(numbers[r]);
        const std::vector<SumChange> changes = PostingRules::postingChanges(f);
        // Here n is the account's number and its kind at once, which is why it can be passed where
        // a kind is expected.
        for (int n = 0; n < 4; ++n) {
            std::vector<PostingRole> roles;
            double moved = 0;
            for (int r = 0; r < 4; ++r)
                if (numbers[r] == n) {
                    roles.push_back(PostingRole(r));
                    // An account filling several roles gets the total of their changes, as the
                    // recount sees one account and not its roles.
                    moved += changeOf(changes, PostingRole(r)).sum;
                }
            ASSERT_DOUBLE_EQ(moved, recountOf(n, roles, f)) << "transaction " << i;
            posted[n] += moved;
            // Sales are left out because the register counts the sold asset as minus the sum,
            // while posting leaves that asset to the recount.
            if (f.typeIdentifier != PostingRules::kAssetSale) {
                ASSERT_DOUBLE_EQ(PostingRules::transactionSumForBalance(n, roles, f), moved);
            }
        }
        history.push_back(f);
    }
    for (const PostingFacts& f : history)
        for (const SumChange& c : PostingRules::postingChanges(f)) {
            // Unposting computes the changes again from the same facts and subtracts them.
            // Dereferencing the slot relies on a change being returned only for a role whose
            // account is present.
            const std::optional<PostingAccount>* slots[4] = {&f.cashFlow, &f.secondCashFlow,
                                                             &f.assets, &f.liabilities};
            posted[(*slots[int(c.role)])->kind] -= c.sum;
        }
    for (const auto& [n, sum] : posted)
        EXPECT_NEAR(sum, 0, 1e-6) << "account " << n;
}

// Posting a sale gives no change for the asset, yet its register must show -500 beside the +500 of
// the cash account.
TEST(PostingTable, RegisterEffectOfAnAssetSale) {
    PostingFacts sale = facts(PostingRules::kAssetSale, 500, account(kCash));
    sale.assets = account(kAsset);
    EXPECT_EQ(PostingRules::transactionSumForBalance(kAsset, {PostingRole::Assets}, sale), -500);
    EXPECT_EQ(PostingRules::transactionSumForBalance(kCash, {PostingRole::CashFlow}, sale), 500);
}

// Both sides are cards, so leaving adds 30 to the debt and arriving takes off 20; asking for both
// gives 10, and asking for neither gives 0.
TEST(PostingTable, ChangeCashFlowOfATransferCountsTheSidesAsked) {
    PostingFacts f = facts(PostingRules::kTransfer, 30, account(kCard));
    f.secondSum = 20;
    f.secondCashFlow = account(kCard);
    EXPECT_EQ(PostingRules::changeCashFlow(kCard, true, false, f), 30);
    EXPECT_EQ(PostingRules::changeCashFlow(kCard, false, true, f), -20);
    EXPECT_EQ(PostingRules::changeCashFlow(kCard, true, true, f), 10);
    EXPECT_EQ(PostingRules::changeCashFlow(kCash, false, false, f), 0);
}

} // namespace
} // namespace ledrix
