/*
 * Maps the flat row numbers of a sectioned pick list to accounts, currencies or header rows, and
 * maps objects back to rows. The forward walks use up the row number group by group, while the
 * reverse ones add up the rows before the match. Both must visit the groups in the same order and
 * count header rows alike, so rowOf has to change together with fixedSlot and compactSlot, and
 * rowForObject with objectForRow. Nothing is kept between calls, so a row number holds only for
 * the lists it was computed from.
 */
#include "ui/pick_list_rows.h"

#include "store/text_lookup.h"

#include <algorithm>

namespace ledrix {
namespace {

// The index of the same object in `list`, if it is there.
template <class T>
std::optional<std::size_t> positionOf(const std::vector<std::shared_ptr<T>>& list,
                                      const std::shared_ptr<T>& object) {
    // A null pointer would compare equal to a null entry, so it is turned away before the search.
    if (!object)
        return std::nullopt;
    const auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

} // namespace

// The order here is the display order, shared by the row walks and rowOf. Callers use the position
// as an index into arrays of four, so no type may return more than four groups. An unknown type
// gives none, which makes rowOf return kNotFound.
std::vector<SelectBalanceLogic::Group> SelectBalanceLogic::groupsOfType(int type) {
    switch (type) {
    case 0:
        return {Group::cash, Group::cards};
    case 1:
        return {Group::assets};
    case 2:
        return {Group::cards, Group::liabilities};
    case 3:
    case 4:
        return {Group::cash, Group::assets, Group::cards, Group::liabilities};
    default:
        return {};
    }
}

const SelectBalanceLogic::Accounts& SelectBalanceLogic::listOf(Group group,
                                                               const AccountGroups& groups) {
    switch (group) {
    case Group::cash:
        return groups.cashAssets;
    case Group::assets:
        return groups.assets;
    case Group::cards:
        return groups.cashLiabilities;
    case Group::liabilities:
        break;
    }
    return groups.liabilities;
}

// Each group takes one header row plus its items. With groups of 2, 0 and 3 accounts, row 3 is the
// header of the empty group and row 4 that of the last. Row 5 leaves 2 after the first group and 1
// after the second, which is item 0 of the third. Row 8 is past the end and gives an empty slot.
SelectBalanceLogic::Slot SelectBalanceLogic::fixedSlot(long row,
                                                       const std::array<const Accounts*, 4>& lists,
                                                       std::size_t groupCount) {
    if (row < 0)
        return {};
    auto rest = static_cast<std::size_t>(row);
    for (std::size_t g = 0; g < groupCount; ++g) {
        if (rest == 0)
            return {Slot::header, g, 0};
        // The rest is at least 1 here, so the unsigned subtraction cannot wrap.
        rest -= 1;
        const std::size_t size = lists[g]->size();
        if (rest < size)
            return {Slot::item, g, rest};
        rest -= size;
    }
    return {};
}

// With groups of 2, 0 and 3 accounts, row 3 is already the header of the third group and row 4 its
// first item. The slot still reports group 2, not 1, because the callers' lists and heads keep a
// place for the empty group.
SelectBalanceLogic::Slot
SelectBalanceLogic::compactSlot(long row, const std::array<const Accounts*, 4>& lists,
                                std::size_t groupCount) {
    if (row < 0)
        return {};
    auto rest = static_cast<std::size_t>(row);
    for (std::size_t g = 0; g < groupCount; ++g) {
        const std::size_t size = lists[g]->size();
        // Must come before the header test, or an empty group would claim the row of the next
        // group's header.
        if (size == 0)
            continue;
        if (rest == 0)
            return {Slot::header, g, 0};
        rest -= 1;
        if (rest < size)
            return {Slot::item, g, rest};
        rest -= size;
    }
    return {};
}

// The result is the rows of the groups passed, plus one for the own header, plus the index. For
// type 0 with 2 cash accounts and 3 cards, the second card is at 3 + 1 + 1 = 5. An account present
// in two groups gets the row of the first.
std::size_t SelectBalanceLogic::rowOf(const std::shared_ptr<Balance>& account, int type,
                                      const AccountGroups& groups, bool compact) {
    std::size_t before = 0;
    for (const Group group : groupsOfType(type)) {
        const Accounts& list = listOf(group, groups);
        if (const auto index = positionOf(list, account))
            return before + *index + 1;
        // In the compact layout an empty group has no header row, so it adds nothing.
        if (!compact || !list.empty())
            before += list.size() + 1;
    }
    return kNotFound;
}

std::size_t SelectBalanceLogic::arrayIndexOfObject(const std::shared_ptr<Balance>& account,
                                                   int type, const AccountGroups& groups) {
    return rowOf(account, type, groups, false);
}

std::size_t SelectBalanceLogic::indexOfObjectCell(const std::shared_ptr<Balance>& account, int type,
                                                  const AccountGroups& groups) {
    return rowOf(account, type, groups, true);
}

// Every title keeps its row even when its group is empty: with 1 favourite and no general
// currencies, row 2 is the general title and row 3 the one after it. The titles and the lists are
// matched by position.
SelectCurrencyLogic::Row SelectCurrencyLogic::objectForRow(long row,
                                                           const Currencies& favoriteArray,
                                                           const Currencies& generalArray,
                                                           const Currencies& otherArray) {
    static const char* const kTitles[] = {"FavoriteCurrencyGroupTitle", "GeneralCurrencyGroupTitle",
                                          "OtherCurrencyGroupTitle"};
    const std::array<const Currencies*, 3> lists{&favoriteArray, &generalArray, &otherArray};
    if (row < 0)
        return {};
    auto rest = static_cast<std::size_t>(row);
    for (std::size_t g = 0; g < lists.size(); ++g) {
        if (rest == 0)
            return {nullptr, localizedString(kTitles[g])};
        rest -= 1;
        if (rest < lists[g]->size())
            return {(*lists[g])[rest], std::nullopt};
        rest -= lists[g]->size();
    }
    return {};
}

// A currency that is both a favourite and in a later group gets its favourite row, since the first
// match ends the search.
std::size_t SelectCurrencyLogic::rowForObject(const std::shared_ptr<Currency>& currency,
                                              const Currencies& favoriteArray,
                                              const Currencies& generalArray,
                                              const Currencies& otherArray) {
    std::size_t before = 0;
    for (const Currencies* list : {&favoriteArray, &generalArray, &otherArray}) {
        if (const auto index = positionOf(*list, currency))
            return before + *index + 1;
        before += list->size() + 1;
    }
    return kNotFound;
}

} // namespace ledrix
