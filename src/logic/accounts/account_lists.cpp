// The accounts by kind, in display order: the live, soft-deleted and full lists of cash
// accounts, credit cards, assets and liabilities that the accounts tab, the pickers and the
// restore screen show, and the counts of the usage statistics and the rating prompt.
//
// The kind lists are views of the base lists, so an account whose kind or deleted mark changed is
// found in its new list at once; each answer is a new array the caller may keep.
#include "logic/accounts/balance_logic.h"

#include "store/base_provider.h"
#include "store/settings_handler.h"

#include <algorithm>

namespace ledrix {
namespace {

bool isKind(std::int32_t kind) {
    return kind >= Balance::kCash && kind <= Balance::kLiability;
}

BalanceLogic::Accounts ofKindSorted(const BaseLogic::Records& records, std::int32_t kind) {
    BalanceLogic::Accounts accounts;
    for (const auto& record : records) {
        auto account = std::dynamic_pointer_cast<Balance>(record);
        if (account && account->balanceType() == kind)
            accounts.push_back(std::move(account));
    }
    std::stable_sort(accounts.begin(), accounts.end(), [](const auto& a, const auto& b) {
        return a->indexNumber() < b->indexNumber();
    });
    return accounts;
}

} // namespace

BalanceLogic::Accounts BalanceLogic::kindList(std::int32_t kind, KindList which) {
    Accounts accounts;
    if (which != KindList::Deleted)
        accounts = ofKindSorted(arrayObject(), kind);
    if (which != KindList::Live) {
        Accounts deleted = ofKindSorted(arrayDeletedObject(), kind);
        accounts.insert(accounts.end(), deleted.begin(), deleted.end());
    }
    return accounts;
}

std::optional<BalanceLogic::Accounts>
BalanceLogic::getArrayByBalanceTypeShowDeletedRecords(std::int32_t kind, bool showDeletedRecords) {
    if (!isKind(kind))
        return std::nullopt;
    return kindList(kind, showDeletedRecords ? KindList::All : KindList::Live);
}

std::optional<BalanceLogic::Accounts>
BalanceLogic::getArrayByBalanceTypeForRestore(std::int32_t kind) {
    if (!isKind(kind))
        return std::nullopt;
    return kindList(kind, KindList::Deleted);
}

std::optional<BalanceLogic::Accounts> BalanceLogic::getArrayByBalanceTypeIsList(std::int32_t kind,
                                                                                bool isList) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    const bool showDeleted = !isList && settings && settings->showDeletedRecords();
    return getArrayByBalanceTypeShowDeletedRecords(kind, showDeleted);
}

// Counts --------------------------------------------------------------------------------------

namespace {

int countOf(BaseProvider& store, const char* sql, std::initializer_list<SqlValue> values) {
    Statement statement = store.prepareStatement(sql);
    sqliteBindValues(statement, values);
    return store.sqlite3Step(statement) == SQLITE_ROW ? sqliteColumnInt(statement, 0) : 0;
}

} // namespace

bool BalanceLogic::existObjectIsDeleted(bool isDeleted) {
    auto store = provider();
    return store && countOf(*store, "SELECT COUNT(`primaryKey`) FROM `balance` WHERE `isDeleted`=?",
                            {isDeleted ? 1 : 0}) > 0;
}

int BalanceLogic::balanceItemCountType(std::int32_t kind, bool isList) {
    auto store = provider();
    if (!store)
        return 0;
    return isList
               ? countOf(*store,
                         "SELECT COUNT(*) FROM `balance` WHERE `balanceType`=? AND `isDeleted`=0",
                         {kind})
               : countOf(*store, "SELECT COUNT(*) FROM `balance` WHERE `balanceType`=?", {kind});
}

int BalanceLogic::getStatisticBalanceCount(std::int32_t kind) {
    auto store = provider();
    return store ? countOf(*store,
                           "SELECT count(`primaryKey`) FROM `balance` WHERE `balanceType`=? AND "
                           "`isDeleted`=0",
                           {kind})
                 : 0;
}

int BalanceLogic::getStatisticDirectConnectBalanceCount(std::int32_t kind) {
    auto store = provider();
    return store ? countOf(*store,
                           "SELECT count(`primaryKey`) FROM `balance` WHERE `balanceType`=? AND "
                           "`isDeleted`=0 AND `useDirectConnect`=1",
                           {kind})
                 : 0;
}

} // namespace ledrix
