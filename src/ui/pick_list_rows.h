// The rows of the sectioned pick lists that are drawn as one flat list with header rows: which
// account or currency (or which group header) a row shows, and the row of an account or currency.
//
// Accounts come in up to four groups (cash accounts, assets, credit cards, liabilities); a select
// balance type says which groups a list shows:
//   0 cash accounts, credit cards · 1 assets · 2 credit cards, liabilities · 3 all four ·
//   4 all four, whose header rows give no object.
// Two layouts: the fixed one gives every group its header row, empty or not; the compact one
// heads only the groups that have accounts. Accounts are found as the same object (the store
// shares one object per account), never by equal fields.
//
//   auto row = SelectBalanceLogic::objectFromRow(3, 0, groups, headers);
//   if (row.account) ...; else if (row.header) ...;
#pragma once

#include "store/balance.h"
#include "store/currency.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

// What one row of a pick list shows: an account, a header object, or nothing.
template <class Header> struct PickListRow {
    std::shared_ptr<Balance> account;
    std::optional<Header> header;
    bool empty() const { return !account && !header; }
};

// The four account lists of the account logic, kinds 0, 2, 1 and 3.
struct AccountGroups {
    std::vector<std::shared_ptr<Balance>> cashAssets;
    std::vector<std::shared_ptr<Balance>> assets;
    std::vector<std::shared_ptr<Balance>> cashLiabilities;
    std::vector<std::shared_ptr<Balance>> liabilities;
};

// The caller's header objects, one for each group.
template <class Header> struct AccountGroupHeaders {
    Header SHCashAssets;
    Header SHAssets;
    Header SHCashLiabilities;
    Header SHLiabilities;
};

class SelectBalanceLogic {
public:
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    static constexpr std::size_t kNotFound = 2147483647;

    // Fixed layout over the groups of `type`.
    template <class Header>
    static PickListRow<Header> objectFromRow(long row, int type, const AccountGroups& groups,
                                             const AccountGroupHeaders<Header>& headers) {
        return pick(row, type, groups, headers, false);
    }
    // Compact layout over the groups of `type`.
    template <class Header>
    static PickListRow<Header> objectFromRowCell(long row, int type, const AccountGroups& groups,
                                                 const AccountGroupHeaders<Header>& headers) {
        return pick(row, type, groups, headers, true);
    }
    // Fixed layout over up to four groups given in display order, headed as `balanceType` heads
    // its groups.
    template <class Header>
    static PickListRow<Header>
    objectForRow(long row, const Accounts& array1, const Accounts& array2, const Accounts& array3,
                 const Accounts& array4, const AccountGroupHeaders<Header>& headers,
                 int balanceType) {
        if (balanceType < 0 || balanceType > 4)
            return {};
        const std::array<const Accounts*, 4> lists{&array1, &array2, &array3, &array4};
        const auto order = groupsOfType(balanceType);
        std::array<std::optional<Header>, 4> heads;
        if (balanceType != 4)
            for (std::size_t g = 0; g < order.size(); ++g)
                heads[g] = headerOf(order[g], headers);
        return fromSlot(fixedSlot(row, lists, order.size()), lists, heads);
    }
    // Compact layout over four groups in display order with their headers.
    template <class Header>
    static PickListRow<Header>
    objectForRowCell(long row, const Accounts& array1, const Accounts& array2,
                     const Accounts& array3, const Accounts& array4, const Header& section1,
                     const Header& section2, const Header& section3, const Header& section4) {
        const std::array<const Accounts*, 4> lists{&array1, &array2, &array3, &array4};
        const std::array<std::optional<Header>, 4> heads{section1, section2, section3, section4};
        return fromSlot(compactSlot(row, lists, 4), lists, heads);
    }

    // The row of an account in the fixed and the compact layout; kNotFound when it is not in
    // the groups of `type`.
    static std::size_t arrayIndexOfObject(const std::shared_ptr<Balance>& account, int type,
                                          const AccountGroups& groups);
    static std::size_t indexOfObjectCell(const std::shared_ptr<Balance>& account, int type,
                                         const AccountGroups& groups);

private:
    enum class Group { cash, assets, cards, liabilities };
    // Where a row falls: on the header of group `group`, on item `index` of it, or nowhere.
    struct Slot {
        enum Kind { none, header, item } kind = none;
        std::size_t group = 0;
        std::size_t index = 0;
    };

    static std::vector<Group> groupsOfType(int type);
    static const Accounts& listOf(Group group, const AccountGroups& groups);
    template <class Header>
    static const Header& headerOf(Group group, const AccountGroupHeaders<Header>& headers) {
        switch (group) {
        case Group::cash:
            return headers.SHCashAssets;
        case Group::assets:
            return headers.SHAssets;
        case Group::cards:
            return headers.SHCashLiabilities;
        case Group::liabilities:
            break;
        }
        return headers.SHLiabilities;
    }
    static Slot fixedSlot(long row, const std::array<const Accounts*, 4>& lists,
                          std::size_t groupCount);
    static Slot compactSlot(long row, const std::array<const Accounts*, 4>& lists,
                            std::size_t groupCount);
    static std::size_t rowOf(const std::shared_ptr<Balance>& account, int type,
                             const AccountGroups& groups, bool compact);

    template <class Header>
    static PickListRow<Header> fromSlot(const Slot& slot,
                                        const std::array<const Accounts*, 4>& lists,
                                        const std::array<std::optional<Header>, 4>& heads) {
        PickListRow<Header> result;
        if (slot.kind == Slot::item)
            result.account = (*lists[slot.group])[slot.index];
        else if (slot.kind == Slot::header)
            result.header = heads[slot.group];
        return result;
    }
    template <class Header>
    static PickListRow<Header> pick(long row, int type, const AccountGroups& groups,
                                    const AccountGroupHeaders<Header>& headers, bool compact) {
        if (type < 0 || type > 4)
            return {};
        const auto order = groupsOfType(type);
        std::array<const Accounts*, 4> lists{};
        std::array<std::optional<Header>, 4> heads;
        static const Accounts none;
        for (std::size_t g = 0; g < 4; ++g) {
            lists[g] = g < order.size() ? &listOf(order[g], groups) : &none;
            // A list of type 4 has no header objects in the fixed layout only.
            if (g < order.size() && (compact || type != 4))
                heads[g] = headerOf(order[g], headers);
        }
        return fromSlot(compact ? compactSlot(row, lists, order.size())
                                : fixedSlot(row, lists, order.size()),
                        lists, heads);
    }
};

// The currency pick list: favourites, general and other currencies, each group headed by a title
// row ("FavoriteCurrencyGroupTitle", "GeneralCurrencyGroupTitle", "OtherCurrencyGroupTitle").
class SelectCurrencyLogic {
public:
    using Currencies = std::vector<std::shared_ptr<Currency>>;
    static constexpr std::size_t kNotFound = SelectBalanceLogic::kNotFound;

    struct Row {
        std::shared_ptr<Currency> currency;
        std::optional<std::string> title;
        bool empty() const { return !currency && !title; }
    };

    static Row objectForRow(long row, const Currencies& favoriteArray,
                            const Currencies& generalArray, const Currencies& otherArray);
    static std::size_t rowForObject(const std::shared_ptr<Currency>& currency,
                                    const Currencies& favoriteArray, const Currencies& generalArray,
                                    const Currencies& otherArray);
};

} // namespace ledrix
