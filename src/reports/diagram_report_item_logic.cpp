/*
 * Builds the trees and flat slice lists that the reports draw, and the filter their transactions
 * are read with. For plan against actual, dataPlanActual reads plan lines, facts and category rows
 * in one go and passes them to one of two builders, by category or by payee or class, before
 * sorting both sides. For assets and liabilities, accounts are grouped under two roots, summed
 * from the leaves up and then coloured by rank. Other methods flatten such nodes into pie slices.
 * The filter methods read the saved report settings afresh at each call.
 */
#include "reports/diagram_report_item_logic.h"

#include "logic/accounts/balance_logic.h"
#include "logic/plans/plan_item_logic.h"
#include "logic/reference/category_logic.h"
#include "logic/reference/class_type_logic.h"
#include "logic/reference/payee_logic.h"
#include "logic/transactions/transaction_condition.h"
#include "logic/transactions/transaction_filter.h"
#include "logic/transactions/transaction_logic.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/budget_info.h"
#include "store/categories.h"
#include "store/class_type.h"
#include "store/currency.h"
#include "store/payee.h"
#include "store/plan_item.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "ui/ui_configuration.h"

#include <algorithm>
#include <list>
#include <string_view>
#include <unordered_set>

namespace ledrix {

namespace {

// Lets mixed trees be summed and compared without casts at each call: a plain ReportItem counts as
// 0 here and in factOf.
double planOf(const ReportItem& item) {
    const auto* node = dynamic_cast<const DiagramReportItem*>(&item);
    return node ? node->planValue : 0;
}

double factOf(const ReportItem& item) {
    const auto* node = dynamic_cast<const DiagramReportItem*>(&item);
    return node ? node->factValue : 0;
}

// Marks nodes whose colour is not chosen while the tree is built; setColorForReportSubItem and the
// slice builders assign real ones.
const platform::Color kClearReportColor = platform::Color::rgba(0, 0, 0, 0);

// Appends the child unless the parent already holds it.
void attachReportChild(ReportItem& parent, const std::shared_ptr<ReportItem>& child) {
    // Compares pointers, not keys, so two different nodes with the same key would both be kept.
    // categoryNode relies on this when it offers the same node again.
    if (std::find(parent.items.begin(), parent.items.end(), child) == parent.items.end()) {
        parent.items.push_back(child);
    }
}

// Makes a node without figures; the callers set or add plan and actual themselves. The name is
// passed in because a category appears under its full name and a subcategory under its short one.
std::shared_ptr<DiagramReportItem> categoryReportNode(Categories& category, std::string name,
                                                      bool isIncome) {
    auto node =
        DiagramReportItem::makeKeyed(category.primaryKey(), std::move(name), kClearReportColor);
    node->imageName = category.imageName();
    node->isIncome = isIncome;
    return node;
}

// An absent setting becomes an empty list, which the account selection below reads as no
// restriction.
std::vector<std::string> settingKeys(const std::optional<BaseSettingsHandler::Records>& records) {
    return records ? primaryKeysOf(*records) : std::vector<std::string>{};
}

} // namespace

DiagramReportItemLogic::DiagramReportItemLogic(std::weak_ptr<BaseProvider> provider)
    : BaseLogic(std::move(provider)) {}

// Plan against actual ---------------------------------------------------------------------------

DiagramReportItemLogic::Nodes DiagramReportItemLogic::dataPlanActual(platform::Date beginDate,
                                                                     platform::Date endDate) {
    // Without a settings handler the grouping falls back to 0, by category.
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    return dataPlanActual(beginDate, endDate, settings ? settings->reportsGroup() : 0);
}

// Returns two roots, income and expense, in that order, even when nothing could be read. Grouping
// 0 is by category, 1 by payee and 2 by class; any other value skips the reading and the building
// and leaves both roots without children.
DiagramReportItemLogic::Nodes
DiagramReportItemLogic::dataPlanActual(platform::Date beginDate, platform::Date endDate,
                                       std::int64_t grouping, const TransactionFilter* filter) {
    // The report rows read the report filter only: the budget's "show not planned" setting is
    // neither read nor written here.
    auto income = DiagramReportItem::makeKeyed(kIncomeRootKey, localizedString("IncomeTitle"),
                                               platform::Color::rgba(0.125, 0.435, 0.75));
    income->isIncome = true;
    auto outcome = DiagramReportItem::makeKeyed(kOutcomeRootKey, localizedString("OutcomeTitle"),
                                                platform::Color::rgba(0.69, 0.07, 0.047));

    // The facts of both sides are read at once: without a filter the window's rows are read in
    // one pass.
    CategoryLogic::ReportFactsOfBothDirections facts;
    // These locals are filled inside the reading callback but used after it. The read-ahead
    // structures below hold pointers into them, so they must stay in this scope until both sides
    // are built.
    PlanItemLogic::ReportLines lines;
    CategoryLogic::RowsRead categoryRows;
    if (auto store = provider(); store && grouping >= 0 && grouping <= 2) {
        // The reads below share one read of the file.
        store->performReading([&] {
            // The plan lines of both sides too, with their rules, in one statement.
            lines = store->getLogicForType<PlanItem>()->getArraysForReport(beginDate, endDate);
            facts = store->getLogicForType<Categories>()->reportFactSumsOfBothDirections(
                beginDate, endDate,
                grouping == 0   ? CategoryLogic::ReportFactGrouping::Category
                : grouping == 1 ? CategoryLogic::ReportFactGrouping::Payee
                                : CategoryLogic::ReportFactGrouping::ClassType,
                filter);
            // The category rows both sides' lines and facts name, read at once; each key named
            // once.
            std::vector<std::string> named;
            // The set holds views and not copies, so the key strings passed to name must stay
            // alive and unchanged until both loops are done.
            std::unordered_set<std::string_view> seen;
            // Keeps the first mention of each key in the order met: A, B, A leaves A and B to be
            // read.
            auto name = [&](const std::string& key) {
                if (seen.insert(key).second) {
                    named.push_back(key);
                }
            };
            for (const auto* side : {&lines.income, &lines.expense}) {
                for (const auto& line : *side) {
                    name(line->parentPrimaryKey());
                }
            }
            for (const auto* side : {&facts.income, &facts.expense}) {
                for (const auto& fact : *side) {
                    name(fact.categoryKey);
                }
            }
            // The counts of planned categories below are taken in the same read of the table.
            categoryRows =
                store->getLogicForType<Categories>()->readObjectsAndListRows(named, true);
        });
    }
    // Each side gets its own plan lines, while both share the category rows, which were read for
    // the keys of both sides together.
    const CategoryLogic::ReportReadAhead incomeReads{&lines.income, &categoryRows};
    const CategoryLogic::ReportReadAhead expenseReads{&lines.expense, &categoryRows};
    if (grouping == 0) {
        fillDiagramReportItemGroupByCategory(*income, beginDate, endDate, true, filter,
                                             &facts.income, &incomeReads);
        fillDiagramReportItemGroupByCategory(*outcome, beginDate, endDate, false, filter,
                                             &facts.expense, &expenseReads);
    } else if (grouping == 1 || grouping == 2) {
        // The placeholder stands for rows without a payee or class. Its type also matters, since
        // subItems tells from it which of the two groupings to build.
        std::shared_ptr<BaseGuideObject> placeholder;
        if (grouping == 1) {
            placeholder = std::make_shared<Payee>();
            placeholder->setName(localizedString("NotPayee"));
        } else {
            placeholder = std::make_shared<ClassType>();
            placeholder->setName(localizedString("NotClassType"));
        }
        // Unlike the category branch, this one sets only the children; subItems has no access to
        // the root and adds nothing to its totals.
        income->items =
            subItems(placeholder, beginDate, endDate, true, filter, &facts.income, &incomeReads);
        outcome->items =
            subItems(placeholder, beginDate, endDate, false, filter, &facts.expense, &expenseReads);
    }
    reSortItem(*income);
    reSortItem(*outcome);

    int planIncome = 0;
    int planOutcome = 0;
    // The counts normally come with the category rows. If the read was skipped or brought no
    // counts, they are asked for separately, provided the store is there.
    if (categoryRows.plannedCounts) {
        planIncome = categoryRows.plannedCounts->income;
        planOutcome = categoryRows.plannedCounts->expense;
    } else if (auto store = provider()) {
        const auto counts =
            store->getLogicForType<PlanItem>()->getStatisticDifferentPlanItemCounts();
        planIncome = counts.income;
        planOutcome = counts.expense;
    }
    // Takes the number of top-level nodes on each side, so the grouping influences the level as
    // well as the data does.
    needReviewAppear_ =
        reviewLevel(static_cast<int>(income->items.size()), static_cast<int>(outcome->items.size()),
                    planIncome, planOutcome);
    return {income, outcome};
}

// Fills one root with two levels, categories and their subcategories. The figures are taken
// ready-made from each category's report line rather than added up from the subcategories.
void DiagramReportItemLogic::fillDiagramReportItemGroupByCategory(
    DiagramReportItem& root, platform::Date beginDate, platform::Date endDate, bool isIncome,
    const TransactionFilter* filter, const CategoryLogic::ReportFacts* facts,
    const CategoryLogic::ReportReadAhead* readAhead) {
    auto store = provider();
    if (!store) {
        return;
    }
    auto categories = store->getLogicForType<Categories>();
    for (const auto& category : categories->getReportBudgetArrayForPeriod(
             beginDate, endDate, isIncome, CategoryLogic::ReportFactGrouping::Category, nullptr,
             filter, facts, readAhead)) {
        if (!category) {
            continue;
        }
        auto line = category->reportBudgetInfoFrom(beginDate, endDate);
        auto node = categoryReportNode(*category, category->fullNameWithoutDescription(), isIncome);
        node->factValue = line->factSum;
        node->planValue = line->planSum;
        // Subcategories only go into the tree. Their sums are not added to the root, which takes
        // the category's figure; adding both could count an amount twice.
        for (const auto& sub : line->subItems) {
            if (!sub) {
                continue;
            }
            auto subLine = sub->reportBudgetInfoFrom(beginDate, endDate);
            auto child = categoryReportNode(*sub, sub->name(), isIncome);
            child->factValue = subLine->factSum;
            child->planValue = subLine->planSum;
            node->items.push_back(child);
        }
        root.items.push_back(node);
        root.factValue += node->factValue;
        root.planValue += node->planValue;
    }
}

// Turns the category lists inside out: payee or class on top, then category, then subcategory. A
// category used with two payees therefore has a node under each. For example, Food with facts of
// 30 for A and 20 for B, and a plan of 60 that falls to A, gives A/Food plan 60 and actual 30, and
// B/Food actual 20.
DiagramReportItemLogic::Items DiagramReportItemLogic::subItems(
    const std::shared_ptr<BaseGuideObject>& placeholder, platform::Date beginDate,
    platform::Date endDate, bool isIncome, const TransactionFilter* filter,
    const CategoryLogic::ReportFacts* readFacts, const CategoryLogic::ReportReadAhead* readAhead) {
    Items result;
    auto store = provider();
    if (!store || !placeholder) {
        return result;
    }
    const bool byClass = std::dynamic_pointer_cast<ClassType>(placeholder) != nullptr;

    // The node table: a record's node by its key, with its category nodes by category key.
    struct RecordNodes {
        std::shared_ptr<DiagramReportItem> node;
        std::map<std::string, std::shared_ptr<DiagramReportItem>> categories;
    };
    // The map finds a record's node by key but sorts by key, so order remembers the sequence in
    // which the records were first met.
    std::map<std::string, RecordNodes> table;
    std::vector<std::string> order;

    // Records without a key get nodes of their own, never entered in the table.
    std::list<RecordNodes> unkeyed;
    // Finds or creates a record's node and returns a reference to its entry. Such references
    // survive later insertions because both map and list leave existing elements in place; a
    // vector for the unkeyed ones would not.
    auto recordNode = [&](const std::shared_ptr<BaseGuideObject>& record) -> RecordNodes& {
        const std::string& key = record->primaryKey();
        if (!key.empty()) {
            if (auto found = table.find(key); found != table.end()) {
                return found->second;
            }
        }
        auto node = DiagramReportItem::makeKeyed(key, record->name(), kClearReportColor);
        node->imageName = record->imageName();
        node->isIncome = isIncome;
        // A record without a key cannot be found again, so each call for one makes a new node. It
        // goes straight into the result and thus ahead of all keyed nodes, which are appended at
        // the end.
        if (key.empty()) {
            result.push_back(node);
            return unkeyed.emplace_back(RecordNodes{node, {}});
        }
        order.push_back(key);
        return table[key] = RecordNodes{node, {}};
    };
    // Gives the one node of a category within a record, creating and attaching it on first use.
    // Later calls return the same node, so the callers can simply add to its figures.
    auto categoryNode = [&](RecordNodes& owner, Categories& category) {
        auto& slot = owner.categories[category.primaryKey()];
        if (!slot) {
            slot = categoryReportNode(category, category.fullNameWithoutDescription(), isIncome);
        }
        attachReportChild(*owner.node, slot);
        return slot;
    };
    // Searches the parent's children by key. The static cast holds because the children of a
    // category node are added only here, and all are DiagramReportItems.
    auto subCategoryNode = [&](DiagramReportItem& parent, Categories& sub) {
        for (const auto& child : parent.items) {
            if (child && child->primaryKey() == sub.primaryKey()) {
                return std::static_pointer_cast<DiagramReportItem>(child);
            }
        }
        auto node = categoryReportNode(sub, sub.name(), isIncome);
        parent.items.push_back(node);
        return node;
    };
    auto recordOfPlan = [&](const PlanItem& plan) -> std::shared_ptr<BaseGuideObject> {
        return byClass ? std::static_pointer_cast<BaseGuideObject>(plan.classType())
                       : std::static_pointer_cast<BaseGuideObject>(plan.payee());
    };
    // The record a fact is grouped under: its payee or class, else the placeholder.
    std::map<std::string, std::shared_ptr<BaseGuideObject>> records;
    // Remembers each record found, so many facts of one payee need one lookup. A key whose record
    // is not found falls back to the placeholder, and is looked up again for the next fact.
    auto recordOfFact = [&](const CategoryLogic::ReportFact& fact) {
        if (fact.recordKey.empty()) {
            return placeholder;
        }
        auto& record = records[fact.recordKey];
        if (!record) {
            record = byClass ? std::static_pointer_cast<BaseGuideObject>(
                                   store->getLogicForType<ClassType>()->classType(fact.recordKey))
                             : std::static_pointer_cast<BaseGuideObject>(
                                   store->getLogicForType<Payee>()->payee(fact.recordKey));
        }
        return record ? record : placeholder;
    };
    // The record of the first plan line (by begin date) that has one, else the placeholder.
    auto planRecord = [&](const BudgetInfo& line) {
        // Sorts a copy, leaving the line's own list as it was. A plan without a begin date counts
        // as time 0 and so comes before those dated after 1970. With plans from 1 March without a
        // payee, 5 March for A and 2 April for B, the answer is A.
        auto plans = line.planItems;
        std::stable_sort(plans.begin(), plans.end(), [](const auto& a, const auto& b) {
            return a && b &&
                   a->beginDate().value_or(platform::Date(0)).timeIntervalSince1970() <
                       b->beginDate().value_or(platform::Date(0)).timeIntervalSince1970();
        });
        for (const auto& plan : plans) {
            if (plan) {
                if (auto record = recordOfPlan(*plan)) {
                    return record;
                }
            }
        }
        return placeholder;
    };

    auto categories = store->getLogicForType<Categories>();
    // Filled by getReportBudgetArrayForPeriod during the call that starts the loop below. It is
    // keyed by the address of the category objects, so factsOf must be asked with the objects of
    // that list and not with copies.
    CategoryLogic::ReportFactsByCategory facts;
    const auto grouping = byClass ? CategoryLogic::ReportFactGrouping::ClassType
                                  : CategoryLogic::ReportFactGrouping::Payee;
    // Returns a reference, so a category without facts gets a static empty list and not a
    // temporary that would be gone after the return.
    auto factsOf = [&](const Categories& category) -> const CategoryLogic::ReportFacts& {
        static const CategoryLogic::ReportFacts none;
        auto found = facts.find(&category);
        return found == facts.end() ? none : found->second;
    };
    for (const auto& category : categories->getReportBudgetArrayForPeriod(
             beginDate, endDate, isIncome, grouping, &facts, filter, readFacts, readAhead)) {
        if (!category) {
            continue;
        }
        auto line = category->reportBudgetInfoFrom(beginDate, endDate);
        // A category without plan items creates no plan entry, which would otherwise put an empty
        // node under the placeholder. The whole planned sum goes to one record, while facts are
        // spread over the records they name.
        if (!line->planItems.empty()) {
            categoryNode(recordNode(planRecord(*line)), *category)->planValue += line->planSum;
        }
        for (const auto& fact : factsOf(*category)) {
            categoryNode(recordNode(recordOfFact(fact)), *category)->factValue += fact.sum;
        }
        for (const auto& sub : line->subItems) {
            if (!sub) {
                continue;
            }
            auto subLine = sub->reportBudgetInfoFrom(beginDate, endDate);
            if (!subLine->planItems.empty()) {
                // The category's node is created here even if the category has no amounts of its
                // own, since the subcategory needs a parent under this record.
                auto parent = categoryNode(recordNode(planRecord(*subLine)), *category);
                subCategoryNode(*parent, *sub)->planValue += subLine->planSum;
            }
            for (const auto& fact : factsOf(*sub)) {
                auto parent = categoryNode(recordNode(recordOfFact(fact)), *category);
                subCategoryNode(*parent, *sub)->factValue += fact.sum;
            }
        }
    }
    for (const std::string& key : order) {
        result.push_back(table[key].node);
    }
    return result;
}

// Grades the data from 3 down to 0. Two or more on either income count is enough for many income
// items, but the expense tests need both counts on the same side of the limit. Counts 3, 2, 0, 4
// (income, expense, planned income, planned expense) give 3; 1, 6, 1, 5 give 2; 2, 6, 0, 5 give 1;
// and 2, 5, 0, 4 give 0.
int DiagramReportItemLogic::reviewLevel(int incomeCount, int outcomeCount, int planIncomeCount,
                                        int planOutcomeCount) {
    const bool manyIncome = incomeCount >= 2 || planIncomeCount >= 2;
    if (manyIncome && outcomeCount <= 4 && planOutcomeCount <= 4) {
        return 3;
    }
    if (incomeCount == 1 && planIncomeCount == 1 && outcomeCount >= 5 && planOutcomeCount >= 5) {
        return 2;
    }
    if (manyIncome && outcomeCount >= 5 && planOutcomeCount >= 5) {
        return 1;
    }
    return 0;
}

// Orders and totals -----------------------------------------------------------------------------

DiagramReportItemLogic::Order DiagramReportItemLogic::sortedDescriptors() {
    // Largest actual first, with the plan deciding between equal actuals. Plain items all compare
    // equal, so a stable sort leaves them as they stand; they need valueDescriptors.
    return [](const ReportItem& a, const ReportItem& b) {
        if (factOf(a) != factOf(b)) {
            return factOf(a) > factOf(b);
        }
        return planOf(a) > planOf(b);
    };
}

DiagramReportItemLogic::Order DiagramReportItemLogic::valueDescriptors() {
    return [](const ReportItem& a, const ReportItem& b) { return a.value > b.value; };
}

namespace {

void sortReportChildren(std::vector<std::shared_ptr<ReportItem>>& items,
                        const DiagramReportItemLogic::Order& order) {
    // Nulls have to go before the sort, because the comparison dereferences both sides. Callers
    // can then use the children without a check.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto& a, const auto& b) { return order(*a, *b); });
}

} // namespace

// Works from the leaves up: each child is sorted and totalled before it is added, so its figure is
// final by then. A leaf keeps its values, but a node with children has its own replaced by their
// sums, whatever it held before. The children are sorted last because the order depends on the new
// totals.
void DiagramReportItemLogic::sortItem(ReportItem& node, const Order& order) {
    if (node.items.empty()) {
        return;
    }
    auto* diagram = dynamic_cast<DiagramReportItem*>(&node);
    if (diagram) {
        diagram->planValue = 0;
        diagram->factValue = 0;
    }
    for (const auto& child : node.items) {
        if (!child) {
            continue;
        }
        sortItem(*child, order);
        if (diagram) {
            diagram->planValue += planOf(*child);
            diagram->factValue += factOf(*child);
        }
    }
    sortReportChildren(node.items, order);
}

// Turns items into pie slices, largest first, with the small ones gathered into one slice for the
// others. isPlan selects the value that is tested and sorted by; plain items are measured by their
// single value.
DiagramReportItemLogic::Nodes DiagramReportItemLogic::sortedArrayByAsc(const Items& items,
                                                                       bool isPlan) {
    auto valueOf = [isPlan](const ReportItem& item) {
        if (dynamic_cast<const DiagramReportItem*>(&item)) {
            return static_cast<float>(isPlan ? planOf(item) : factOf(item));
        }
        return static_cast<float>(item.value);
    };
    // Single precision on purpose: the share test decides which slices exist.
    float total = 0;
    for (const auto& item : items) {
        if (item) {
            total += valueOf(*item);
        }
    }
    Nodes result;
    std::shared_ptr<DiagramReportItem> others;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item) {
            continue;
        }
        const float v = valueOf(*item);
        const auto* node = dynamic_cast<const DiagramReportItem*>(item.get());
        float share = 0;
        // With a zero total no share can be computed. Items of 5 and -5 then give no slices of
        // their own, and the 5 goes to the others.
        if (total != 0) {
            const float scaled = v * 100.0f;
            share = scaled / total;
        }
        // The limit itself is excluded: out of a total of 200, an item of 9 has a share of exactly
        // 4.5 and joins the others, while 10 has 5 and gets its own slice. When the total is
        // positive, an item at or below zero is left out altogether, though it was counted in the
        // total.
        if (total != 0 && share > 4.5f) {
            auto slice = DiagramReportItem::makeKeyed(
                item->primaryKey(), item->name,
                UIConfiguration::reportItemColorAtIndex(static_cast<int>(i)));
            slice->image = item->image;
            slice->imageName = item->imageName;
            if (node) {
                slice->planValue = node->planValue;
                slice->factValue = node->factValue;
                slice->isIncome = node->isIncome;
            } else {
                slice->value = item->value;
            }
            result.push_back(slice);
        } else if (v > 0) {
            // Created at the first small item, and coloured by that item's index, so a pie has at
            // most one such slice and none when it is not needed. It has no key of its own, as it
            // stands for no single record.
            if (!others) {
                others = DiagramReportItem::make(
                    localizedString("OtherTitle"),
                    UIConfiguration::reportItemColorAtIndex(static_cast<int>(i)));
                others->isOthers = true;
                result.push_back(others);
            }
            // Both figures are gathered, although only the one chosen by isPlan decided that the
            // item is small.
            if (node) {
                others->planValue += node->planValue;
                others->factValue += node->factValue;
            } else {
                others->value += item->value;
            }
        }
    }
    // Sorting comes after the colours are given, which follow the position in the input. The slice
    // of the others is placed by its sum like any other and need not be last.
    std::stable_sort(result.begin(), result.end(), [isPlan](const auto& a, const auto& b) {
        return isPlan ? a->planValue > b->planValue : a->factValue > b->factValue;
    });
    return result;
}

// Reduces the two lists to one total each, for a pie of income against expense. Both nodes are
// returned even if a list is empty, and the larger actual comes first: income 100 and expense 140
// put expense in front.
DiagramReportItemLogic::Nodes
DiagramReportItemLogic::arrayDiagramItemByPieViewWith(const Nodes& incomeItems,
                                                      const Nodes& outcomeItems) {
    auto income = DiagramReportItem::make(localizedString("IncomeTitle"),
                                          UIConfiguration::reportItemColorAtIndex(0));
    income->isIncome = true;
    auto outcome = DiagramReportItem::make(localizedString("OutcomeTitle"),
                                           UIConfiguration::reportItemColorAtIndex(1));
    for (const auto& item : incomeItems) {
        if (item) {
            income->planValue += item->planValue;
            income->factValue += item->factValue;
        }
    }
    for (const auto& item : outcomeItems) {
        if (item) {
            outcome->planValue += item->planValue;
            outcome->factValue += item->factValue;
        }
    }
    Nodes result{income, outcome};
    auto order = sortedDescriptors();
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return order(*a, *b); });
    return result;
}

DiagramReportItemLogic::Nodes DiagramReportItemLogic::arrayDiagramItemByCategoryArray(
    const std::vector<std::shared_ptr<Categories>>& categories, bool addZero,
    platform::Date beginDate, platform::Date endDate, const std::shared_ptr<Currency>& currency) {
    Nodes result;
    const double rate = currency ? currency->rate() : 1.0;
    if (auto store = provider()) {
        // The budget figures are loaded for all categories together before the loop below asks
        // each one for its line. Null entries are kept out of that call.
        CategoryLogic::CategoryList filled;
        for (const auto& category : categories)
            if (category)
                filled.push_back(category);
        store->getLogicForType<Categories>()->fillListBudgetArray(filled, beginDate, endDate);
    }
    for (std::size_t index = 0; index < categories.size(); ++index) {
        const auto& category = categories[index];
        if (!category)
            continue;
        const auto line = category->budgetInfoFrom(beginDate, endDate);
        const double plan = line ? line->planDefaultCurrencySum() : 0;
        const double fact = line ? line->factDefaultCurrencySum() : 0;
        // Drops a category only if both sums are exactly zero; one with a plan and no spending
        // stays.
        if (!addZero && plan == 0 && fact == 0)
            continue;
        auto node = categoryReportNode(*category, category->name(), category->isIncome());
        // The index is the position in the given list, skipped entries included, so a category's
        // colour does not shift when another one is empty, nor with the sort that follows.
        node->color = UIConfiguration::reportItemColorAtIndex(static_cast<long long>(index));
        node->planValue = plan * rate;
        node->factValue = fact * rate;
        result.push_back(std::move(node));
    }
    const auto order = sortedDescriptors();
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return order(*a, *b); });
    return result;
}

// Assets and liabilities ------------------------------------------------------------------------

DiagramReportItemLogic::Items DiagramReportItemLogic::dataAssetsLiabilities() {
    // Builds root, group and account levels, with up to two groups under each root. A group
    // without accounts and a root without groups are left out, so the result holds none, one or
    // two roots, with assets before liabilities.
    Items result;
    auto store = provider();
    if (!store) {
        return result;
    }
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    // The accounts chosen for the report filter limit this report too; an empty choice takes every
    // account.
    const auto chosen = settingKeys(settings ? settings->reportsCashFlow() : std::nullopt);

    auto assets = ReportItem::makeKeyed(kAssetsRootKey, localizedString("AssetsTitle"), 0,
                                        UIConfiguration::reportBlueColor());
    auto liabilities =
        ReportItem::makeKeyed(kLiabilitiesRootKey, localizedString("LiabilitiesTitle"), 0,
                              UIConfiguration::reportRedColor());

    struct Group {
        std::int32_t kind;
        const char* name;
        const char* key;
        // A plain pointer that owns nothing: the two shared pointers above keep the roots alive
        // while the table is in use.
        ReportItem* root;
    };
    const Group groups[] = {
        {Balance::kCash, "BalanceCategoryCashFlow", kCashFlowGroupKey, assets.get()},
        {Balance::kAsset, "BalanceCategoryOtherAssets", kOtherAssetsGroupKey, assets.get()},
        {Balance::kCreditCard, "BalanceCategoryCreditCard", kCreditCardGroupKey, liabilities.get()},
        {Balance::kLiability, "BalanceCategoryOtherLiabilities", kOtherLiabilitiesGroupKey,
         liabilities.get()},
    };
    auto balances = store->getLogicForType<Balance>();
    for (const Group& group : groups) {
        auto accounts = balances->getArrayByBalanceTypeIsList(group.kind, true);
        auto nodes = arrayAssetsLiabilitiesForSourceBalanceArray(
            accounts ? *accounts : BalanceLogic::Accounts{}, chosen);
        if (nodes.empty()) {
            continue;
        }
        auto node =
            ReportItem::makeKeyed(group.key, localizedString(group.name), 0, kClearReportColor);
        node->items = std::move(nodes);
        group.root->items.push_back(node);
    }
    for (const auto& root : {assets, liabilities}) {
        if (root->items.empty()) {
            continue;
        }
        // The sums come first because the colouring sorts by value, and the groups are created
        // with 0.
        calcSumForReportSubItem(*root);
        setColorForReportSubItem(*root, valueDescriptors());
        result.push_back(root);
    }
    return result;
}

// Turns the accounts into leaf nodes in their given order, each valued in the default currency so
// that different accounts can be added up. Null accounts are passed over, and a non-empty list of
// keys admits only the accounts it names.
DiagramReportItemLogic::Items DiagramReportItemLogic::arrayAssetsLiabilitiesForSourceBalanceArray(
    const std::vector<std::shared_ptr<Balance>>& accounts,
    const std::vector<std::string>& chosenKeys) {
    Items result;
    for (const auto& account : accounts) {
        if (!account ||
            (!chosenKeys.empty() && std::find(chosenKeys.begin(), chosenKeys.end(),
                                              account->primaryKey()) == chosenKeys.end())) {
            continue;
        }
        auto node = ReportItem::makeKeyed(account->primaryKey(), account->name(),
                                          account->defaultCurrencySum(), kClearReportColor);
        node->imageName = account->imageName();
        result.push_back(node);
    }
    return result;
}

// Stores in each parent the sum of its children and returns it; a node without children keeps its
// value. Groups with accounts of 100 and 50 and of 200 become 150 and 200, and their root 350.
double DiagramReportItemLogic::calcSumForReportSubItem(ReportItem& node) {
    if (node.items.empty()) {
        return node.value;
    }
    double total = 0;
    for (const auto& child : node.items) {
        if (child) {
            total += calcSumForReportSubItem(*child);
        }
    }
    node.value = total;
    return total;
}

// Sorts each level and colours it by rank, starting again at index 0 below every node, so the
// largest entry of each group has the same colour. The node passed in keeps its own colour.
// Sorting also removes null children, which lets the loop dereference them.
void DiagramReportItemLogic::setColorForReportSubItem(ReportItem& node, const Order& order) {
    sortReportChildren(node.items, order);
    for (std::size_t i = 0; i < node.items.size(); ++i) {
        auto& child = *node.items[i];
        sortReportChildren(child.items, order);
        child.color = UIConfiguration::reportItemColorAtIndex(static_cast<int>(i));
        setColorForReportSubItem(child, order);
    }
}

// Report filter conditions ----------------------------------------------------------------------

ReportCondition DiagramReportItemLogic::conditionStringTransactionForReport(
    const ReportFilterKeys& filter, bool allowEmptyCategory, bool onlyRegister) {
    // The text and its values are taken from the same object, so that they belong together when
    // the caller puts them into a query.
    TransactionCondition built(transactionFilterKeys(filter, allowEmptyCategory, onlyRegister));
    // With the registered-only test the condition is a conjunction the caller wraps; without it,
    // a run of tests that follows an existing test of the query.
    return ReportCondition{onlyRegister ? built.conjunction() : built.andTests(), built.values()};
}

// Translates the report's chosen keys into those of the condition builder. With onlyRegister
// false, the list of transaction class types stays empty. The category rule decides what happens
// to transactions without a category, which allowEmptyCategory lets through beside the chosen
// ones.
TransactionFilterKeys DiagramReportItemLogic::transactionFilterKeys(const ReportFilterKeys& filter,
                                                                    bool allowEmptyCategory,
                                                                    bool onlyRegister) {
    TransactionFilterKeys keys;
    if (onlyRegister) {
        keys.transactionClassTypes = {Transaction::kRegistered, Transaction::kImported};
    }
    keys.transactionTypes = filter.transactionTypes;
    keys.classTypes = filter.classTypes;
    keys.payees = filter.payees;
    keys.clearedTransaction = filter.clearedTransaction;
    keys.cashFlows = filter.cashFlows;
    keys.categories = filter.categories;
    keys.categoryRule = allowEmptyCategory ? CategoryRule::ChosenOrUncategorised
                                           : CategoryRule::ChosenElseCategorised;
    return keys;
}

std::vector<std::shared_ptr<Transaction>> DiagramReportItemLogic::dataTransactions() {
    auto store = provider();
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    // Both are needed, the store for reading and the settings for the period; without either the
    // list is empty.
    if (!store || !settings) {
        return {};
    }
    return store->getLogicForType<Transaction>()->getTransactionRowsOfTypes(
        reportTransactionFilter(*settings, false));
}

TransactionFilter
DiagramReportItemLogic::reportTransactionFilter(const BaseSettingsHandler& settings,
                                                bool showSystemTransaction) {
    // The chosen keys come from the default settings handler, and only the two dates are taken
    // from the settings passed in. A caller with another handler would get a mixture of both.
    const ReportFilterKeys keys = reportFilterKeys();
    TransactionFilter filter;
    // Not to be confused with classType below: this one limits the kind of transaction record,
    // while the other holds the keys of the classes chosen in the report.
    filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
    filter.from = settings.reportsBeginDate();
    filter.to = settings.reportsEndDate();
    filter.classType = keys.classTypes;
    filter.transactionType = keys.transactionTypes;
    filter.payee = keys.payees;
    filter.cashFlow = keys.cashFlows;
    filter.category = keys.categories;
    filter.showSystemTransaction = showSystemTransaction;
    filter.clearedTransaction = static_cast<std::int32_t>(keys.clearedTransaction);
    return filter;
}

// Collects the saved choices of the report filter. Without a settings handler the keys are
// returned as constructed, with no choice filled in.
ReportFilterKeys DiagramReportItemLogic::reportFilterKeys() {
    ReportFilterKeys keys;
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings) {
        return keys;
    }
    keys.categories = settingKeys(settings->reportsCategory());
    keys.payees = settingKeys(settings->reportsPayee());
    keys.classTypes = settingKeys(settings->reportsClassType());
    keys.cashFlows = settingKeys(settings->reportsCashFlow());
    keys.transactionTypes = settingKeys(settings->reportsTransactionType());
    keys.clearedTransaction = settings->reportsClearedType();
    return keys;
}

ReportCondition
DiagramReportItemLogic::conditionStringTransactionForReportOnlyRegister(bool onlyRegister) const {
    // Transactions without a category are admitted here and in the variant below, whatever
    // categories are chosen.
    return conditionStringTransactionForReport(reportFilterKeys(), true, onlyRegister);
}

ReportCondition DiagramReportItemLogic::conditionStringTransactionForReportOnlyRegisterWithOutCash(
    bool onlyRegister) const {
    ReportFilterKeys keys = reportFilterKeys();
    // Clears the accounts in a local copy, so the condition does not depend on the chosen accounts
    // while the saved setting stays as it is.
    keys.cashFlows.clear();
    return conditionStringTransactionForReport(keys, true, onlyRegister);
}

} // namespace ledrix
