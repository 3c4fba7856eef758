// Recounting an account's sum from its posted transactions. The count folds the posting rules
// over the account's rows instead of summing columns in SQL: amounts that arrive from a paying
// account in another currency are converted at current rates, exactly as posting converts them,
// so a recount never makes a sum jump.
#include "logic/balance_logic.h"
#include "logic/posting_rules.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/transaction_type.h"

#include <unordered_map>

namespace ledrix {
namespace {

constexpr const char* kAssetSaleKey = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";

// Tries the identifiers from 0 upwards and gives -1 for a key that belongs to none of them. The
// recount caches the answer, so each key is searched once per call.
std::int32_t typeIdentifierOfKey(const std::string& key) {
    for (std::int32_t id = 0; id < TransactionType::kTypeCount; ++id)
        if (TransactionType::primaryKeyForIndentifier(id) == key)
            return id;
    return -1;
}

} // namespace

std::optional<std::int64_t> BalanceLogic::latestSaleDate(const Balance& asset,
                                                         const std::string& excluding) {
    auto store = provider();
    if (!store)
        return std::nullopt;
    Statement statement = store->prepareStatement(
        "SELECT MAX(`date`) FROM `transactions` WHERE `assetsPrimaryKey`=? AND "
        "`transactionTypePrimaryKey`=? AND `primaryKey`<>?");
    sqliteBindString(statement, 1, asset.primaryKey());
    sqliteBindString(statement, 2, kAssetSaleKey);
    sqliteBindString(statement, 3, excluding);
    // MAX over no matching rows still returns one row, holding null, so both tests are needed to
    // tell that there was no sale.
    if (store->sqlite3Step(statement) != SQLITE_ROW || sqliteColumnIsNull(statement, 0))
        return std::nullopt;
    return static_cast<std::int64_t>(sqliteColumnDouble(statement, 0));
}

double BalanceLogic::getSumForObject(const Balance& account, bool cleared,
                                     const std::string& excluding) {
    auto store = provider();
    if (!store)
        return 0;
    // Describes the recounted account once for all rows. The sale date costs a query of its own
    // and is looked up for assets only; an account without a currency counts at rate 1.
    PostingAccount self;
    self.kind = account.balanceType();
    self.rate = account.currency() ? account.currency()->rate() : 1.0;
    if (self.kind == Balance::kAsset)
        self.latestSaleDate = latestSaleDate(account, excluding);

    // The numbered parameters let one bound key serve four columns, and ?2 may stand before ?1 in
    // the text. Joining the columns with OR returns a row once even if it names the account in two
    // of them, so it is not counted twice.
    Statement statement = store->prepareStatement(
        std::string("SELECT `transactionTypePrimaryKey`, `sum`, `secondSum`, `principal`, "
                    "`extraPayment`, `isBalanceChange`, `date`, `cashFlowPrimaryKey`, "
                    "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey` "
                    "FROM `transactions` WHERE ") +
        (cleared ? "`isCleared`=1 AND " : "") +
        "(`transactionClassType`=0 OR `transactionClassType`=3) AND `isDeleted`=0 AND "
        "`primaryKey`<>?2 AND (`cashFlowPrimaryKey`=?1 OR `secondCashFlowPrimaryKey`=?1 OR "
        "`assetsPrimaryKey`=?1 OR `liabilitiesPrimaryKey`=?1)");
    sqliteBindString(statement, 1, account.primaryKey());
    sqliteBindString(statement, 2, excluding);

    std::unordered_map<std::string, std::int32_t> typeIds;
    std::unordered_map<std::string, double> payingRates;
    // Looks up each paying account once per recount. An account that is not found or has no
    // currency gets rate 1, and that answer is cached too.
    auto payingRate = [&](const std::string& key) {
        auto found = payingRates.find(key);
        if (found != payingRates.end())
            return found->second;
        double rate = 1.0;
        // The parameter account hides the method of the same name, hence this->.
        if (auto paying = this->account(key); paying && paying->currency())
            rate = paying->currency()->rate();
        payingRates.emplace(key, rate);
        return rate;
    };
    double total = 0;
    while (store->sqlite3Step(statement) == SQLITE_ROW) {
        const std::string typeKey = sqliteColumnString(statement, 0);
        auto type = typeIds.find(typeKey);
        if (type == typeIds.end())
            type = typeIds.emplace(typeKey, typeIdentifierOfKey(typeKey)).first;
        PostingFacts facts;
        facts.typeIdentifier = type->second;
        facts.sum = sqliteColumnDouble(statement, 1);
        facts.secondSum = sqliteColumnDouble(statement, 2);
        facts.principal = sqliteColumnDouble(statement, 3);
        facts.extraPayment = sqliteColumnDouble(statement, 4);
        facts.isBalanceChange = sqliteColumnInt(statement, 5) != 0;
        facts.date = static_cast<std::int64_t>(sqliteColumnDouble(statement, 6));
        // The order must follow the numbering of the roles in SumChange, since change.role is used
        // below as an index into this array. The slots keep the same order.
        const std::string keys[4] = {
            sqliteColumnString(statement, 7), sqliteColumnString(statement, 8),
            sqliteColumnString(statement, 9), sqliteColumnString(statement, 10)};
        std::optional<PostingAccount>* slots[4] = {&facts.cashFlow, &facts.secondCashFlow,
                                                   &facts.assets, &facts.liabilities};
        // An account that appears in several roles of one transaction fills each of those slots.
        for (int role = 0; role < 4; ++role)
            if (keys[role] == account.primaryKey())
                *slots[role] = self;
        if (!keys[0].empty() && keys[0] != account.primaryKey()) {
            // The paying account counts here only for its currency (kind -1 has no terms).
            PostingAccount paying;
            paying.kind = -1;
            paying.rate = payingRate(keys[0]);
            facts.cashFlow = paying;
        }
        // The rules give changes for the other accounts of the transaction as well; only those for
        // this account are added. With A in keys[0] and B in keys[1], a recount of B skips a
        // change of role 0 and adds one of role 1.
        for (const SumChange& change : PostingRules::postingChanges(facts))
            if (keys[static_cast<int>(change.role)] == account.primaryKey())
                total += change.sum;
    }
    return total;
}

} // namespace ledrix
