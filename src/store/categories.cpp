/*
 * Keeps a category's place in its tree, its display names, its currency and its budget lines,
 * fetching what is absent when first asked. Lookups of the parent, the sub-categories and the
 * first plan line go through checkLogic(). The results held in parent_, categoryArray_ and
 * actualCurrency_ are reused by later calls, so the methods that change the tree or the currency
 * must replace or drop them. The two budget line caches share one search, each with its own hint.
 * Encoding goes through the loading getters, while decoding discards budget lines computed before
 * it.
 */
#include "store/categories.h"

#include "store/balance.h"
#include "store/base_provider.h"
#include "store/currency.h"
#include "store/open_data_store.h"
#include "store/periodicity.h"
#include "store/plan_item.h"
#include "store/stored_date.h"
#include "store/transaction.h"

#include <algorithm>

namespace ledrix {

Categories::Categories() = default;

Categories::Categories(std::string primaryKey) : BaseGuideObject(std::move(primaryKey)) {}

// Names compare by plain string order, so "Zoo" comes before "apple"; equal names keep their
// earlier order. Every element is dereferenced, so the list must hold no null.
void Categories::sortByName(CategoryList& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& first, const auto& second) {
        return first->name() < second->name();
    });
}

// The logic is held weakly, so a record does not keep it alive; once it has gone, the next call
// looks it up in the open store again. Null comes back when there is no store, no provider or no
// logic of the right type, and callers must check for it.
std::shared_ptr<CategoryTreeSource> Categories::checkLogic() {
    if (auto logic = logic_.lock()) {
        return logic;
    }
    auto store = openDataStore();
    auto provider = store ? store->dataProvider() : nullptr;
    if (!provider) {
        return nullptr;
    }
    auto logic = std::dynamic_pointer_cast<CategoryTreeSource>(
        provider->logicForType(typeid(Categories), {}));
    logic_ = logic;
    return logic;
}

// A live reference wins over the key. A lookup that finds nothing leaves parentKey_ in place, so a
// later call can try again.
std::shared_ptr<Categories> Categories::parentCategory() {
    if (auto parent = parent_.lock()) {
        return parent;
    }
    if (!hasParent()) {
        return nullptr;
    }
    auto logic = checkLogic();
    auto parent = logic ? logic->categoryForKey(*parentKey_) : nullptr;
    parent_ = parent;
    return parent;
}

void Categories::setParentCategory(const std::shared_ptr<Categories>& parent) {
    parent_ = parent;
    parentKey_ = parent ? std::optional<std::string>(parent->primaryKey()) : std::nullopt;
}

void Categories::setParentCategoryPrimaryKey(std::optional<std::string> key) {
    if (key && key->empty()) {
        key.reset();
    }
    parentKey_ = std::move(key);
}

Categories::CategoryList Categories::categoryArray() {
    // An empty list counts as loaded, so a category without sub-categories does not ask its logic
    // each time; only a reset optional leads to a new load.
    if (!categoryArray_) {
        auto logic = checkLogic();
        categoryArray_ = logic ? logic->arrayChildCategory(*this) : CategoryList();
    }
    return *categoryArray_;
}

void Categories::addCategory(const std::shared_ptr<Categories>& category) {
    if (!category) {
        return;
    }
    // Going through the getter loads the existing sub-categories first. Starting from an unloaded
    // list would leave the new one as the only entry, marked as the complete list.
    CategoryList list = categoryArray();
    list.push_back(category);
    sortByName(list);
    categoryArray_ = std::move(list);
}

void Categories::removeCategory(const Categories& category) {
    CategoryList list = categoryArray();
    std::erase_if(list,
                  [&](const auto& item) { return item->primaryKey() == category.primaryKey(); });
    sortByName(list);
    categoryArray_ = std::move(list);
}

// Sub-categories marked as deleted can still be in the list, so a list that is not empty is no
// proof of a live one.
bool Categories::hasSubcategories() {
    for (const auto& child : categoryArray()) {
        if (!child->isDeleted()) {
            return true;
        }
    }
    return false;
}

Categories::CategoryList Categories::categoryArrayWithOutDeleteCategory() {
    CategoryList live;
    for (const auto& child : categoryArray()) {
        if (!child->isDeleted()) {
            live.push_back(child);
        }
    }
    return live;
}

void Categories::clearCategory() {
    // Uses the reference at hand instead of parentCategory(), so nothing is loaded just to be
    // dropped. The siblings are reached through the parent's list and must be handled before that
    // list is reset.
    if (auto parent = parent_.lock(); parent && parent.get() != this) {
        if (parent->categoryArray_) {
            for (const auto& sibling : *parent->categoryArray_) {
                if (sibling.get() != this) {
                    sibling->categoryArray_.reset();
                }
            }
        }
        parent->categoryArray_.reset();
    }
    if (categoryArray_) {
        for (const auto& child : *categoryArray_) {
            if (child.get() != this) {
                child->categoryArray_.reset();
            }
        }
    }
    categoryArray_.reset();
}

// Name "Lunch" with description "work" gives "Lunch (work)".
std::string Categories::nameWithDescription() const {
    return description_.empty() ? name() : name() + " (" + description_ + ")";
}

// A parent is always top-level, so its own name is its full name; never following the parent's
// parent keeps a damaged or hostile branch (a category its own parent) from looping.
std::string Categories::fullName() {
    if (auto parent = parentCategory(); parent && parent.get() != this) {
        // A hidden sub-category is shown as its parent: under "Food" it reads "Food", with the
        // parent's description if there is one, and its own name does not appear.
        if (hidden_) {
            return parent->nameWithDescription();
        }
        return parent->name() + ": " + nameWithDescription();
    }
    return nameWithDescription();
}

std::string Categories::fullNameWithoutDescription() {
    if (auto parent = parentCategory(); parent && parent.get() != this) {
        if (hidden_) {
            return parent->name();
        }
        return parent->name() + ": " + name();
    }
    return name();
}

std::shared_ptr<Currency> Categories::currency() const {
    if (currency_) {
        return currency_;
    }
    auto store = openDataStore();
    return store ? store->defaultCurrency() : nullptr;
}

void Categories::setCurrency(std::shared_ptr<Currency> currency) {
    // Currencies are compared by key, so another object with the same code keeps the cached actual
    // currency. The comparison needs the old currency_, so it comes before the assignment.
    std::string oldCode = currency_ ? currency_->key() : std::string();
    std::string newCode = currency ? currency->key() : std::string();
    if (oldCode != newCode) {
        actualCurrency_.reset();
    }
    currency_ = std::move(currency);
}

std::shared_ptr<PlanItem> Categories::firstPlanItem() {
    auto logic = checkLogic();
    return logic ? logic->firstPlanItemForCategory(*this) : nullptr;
}

std::shared_ptr<Currency> Categories::actualCurrency() {
    // Only a currency that was found is cached; a null result is looked up again on the next call.
    if (!actualCurrency_) {
        auto plan = firstPlanItem();
        actualCurrency_ = plan && plan->currency() ? plan->currency() : currency();
    }
    return actualCurrency_;
}

std::int32_t Categories::periodicityType() {
    // A plan line without a rule gives Periodicity::kNone, which keeps it apart from having no
    // plan line at all.
    auto plan = firstPlanItem();
    if (!plan) {
        return -1;
    }
    return plan->periodicity() ? plan->periodicity()->periodicityType() : Periodicity::kNone;
}

std::shared_ptr<BudgetInfo>
Categories::budgetInfoIn(std::vector<std::shared_ptr<BudgetInfo>>& cache, std::size_t& hint,
                         platform::Date beginDate, platform::Date endDate) {
    // The bounds check comes first, so a hint left over from a longer cache, as after
    // clearBudget(), simply fails to match.
    auto matches = [&](std::size_t index) {
        return index < cache.size() && cache[index]->beginDate == beginDate &&
               cache[index]->endDate == endDate;
    };
    // A report asks for its windows one after another, each window's lines many times in a row:
    // the line found last, or the one after it, is looked at before the whole cache.
    if (matches(hint)) {
        return cache[hint];
    }
    if (matches(hint + 1)) {
        return cache[++hint];
    }
    // Searched onwards from the hint, then back from it (the cache holds at most one line per
    // window): a report that skips a window where the category has no line finds the next one
    // a few lines on.
    for (std::size_t index = hint + 2; index < cache.size(); ++index) {
        if (matches(index)) {
            hint = index;
            return cache[index];
        }
    }
    // With five lines and hint 1, the lines at 1 and 2 are tried first, then 3 and 4, and this
    // loop goes 2, 1, 0. The min() keeps a stale hint from starting beyond the end.
    for (std::size_t index = std::min(hint + 2, cache.size()); index-- > 0;) {
        if (matches(index)) {
            hint = index;
            return cache[index];
        }
    }
    auto line = std::make_shared<BudgetInfo>();
    // lock() gives null where shared_from_this() would throw, so a category not owned by a
    // shared_ptr still gets a line, only without a category and hence with rate 1.
    line->setCategory(weak_from_this().lock());
    line->beginDate = beginDate;
    line->endDate = endDate;
    hint = cache.size();
    cache.push_back(line);
    return line;
}

std::shared_ptr<BudgetInfo> Categories::budgetInfoFrom(platform::Date beginDate,
                                                       platform::Date endDate) {
    return budgetInfoIn(budgetInfoArray_, budgetInfoHint_, beginDate, endDate);
}

std::shared_ptr<BudgetInfo> Categories::reportBudgetInfoFrom(platform::Date beginDate,
                                                             platform::Date endDate) {
    return budgetInfoIn(reportBudgetInfoArray_, reportBudgetInfoHint_, beginDate, endDate);
}

// Reads the same cached line as budgetInfoFrom() and creates it when absent; a new line has no
// transactions and gives 0.
double Categories::factSumForPeriodFrom(platform::Date beginDate, platform::Date endDate) {
    const std::int64_t first = storedSeconds(beginDate);
    // Both limits are inclusive. An end date stored as 86400 gives last = 172799, the final second
    // of a day that starts at 86400.
    const std::int64_t last = storedSeconds(endDate) + 86399;
    double total = 0;
    for (const auto& item : budgetInfoFrom(beginDate, endDate)->factItems) {
        const std::int64_t stored = item ? storedSeconds(item->date()) : 0;
        if (!item || stored < first || stored > last) {
            continue;
        }
        auto transaction = std::dynamic_pointer_cast<Transaction>(item);
        auto ownCategory = transaction ? transaction->category() : nullptr;
        // A record that is not a transaction, or has no category, is taken at 1.0. A default
        // currency sum of 10 with a category rate of 1.5 adds 15 to the total.
        const double rate =
            ownCategory ? Currency::usableRateOf(ownCategory->actualCurrency()) : 1.0;
        // A transaction converts by its account's currency, not by its own field's.
        total +=
            (transaction ? transaction->defaultCurrencySum() : item->defaultCurrencySum()) * rate;
    }
    return total;
}

void Categories::setCurrentBudgetFrom(platform::Date beginDate, platform::Date endDate) {
    // Shares the cached line instead of copying it, so figures filled into that line later show up
    // here as well.
    currentBudgetInfo_ = budgetInfoFrom(beginDate, endDate);
}

void Categories::clearBudget() {
    budgetInfoArray_.clear();
    reportBudgetInfoArray_.clear();
    // Looks only at sub-categories already loaded, since clearing should not trigger a load. The
    // hints can stay as they are because budgetInfoIn() checks them against the cache size.
    if (categoryArray_) {
        for (const auto& child : *categoryArray_) {
            if (child.get() != this) {
                child->clearBudget();
            }
        }
    }
}

std::shared_ptr<Categories> Categories::editingCopy() const {
    auto copied = std::make_shared<Categories>(primaryKey());
    copied->takeEditedFields(*this);
    // Handing over the logic lets the copy find its parent, sub-categories and plan lines through
    // the same source as the original.
    copied->logic_ = logic_;
    return copied;
}

void Categories::takeEditedFields(const Categories& edited) {
    setName(edited.name());
    setImageName(edited.imageName());
    setIsDeleted(edited.isDeleted());
    flowType_ = edited.flowType_;
    defaultCashFlow_ = edited.defaultCashFlow_;
    description_ = edited.description_;
    hidden_ = edited.hidden_;
    // Passes the own currency, not currency(), so a category that follows the store's default goes
    // on following it. The setter also drops a cached actual currency when the code differs.
    setCurrency(edited.currency_);
    checkForGeneralCategory_ = edited.checkForGeneralCategory_;
    // Reference and key are copied separately. Deriving the key from the reference would lose it
    // whenever the weak parent has lapsed.
    parent_ = edited.parent_;
    parentKey_ = edited.parentKey_;
}

void Categories::encodeWithCoder(platform::Coder& coder) const {
    BaseGuideObject::encodeWithCoder(coder);
    // The getters load on demand; archiving happens on a shared record, so cast away const the
    // way the on-demand getters of the record always have.
    auto& self = const_cast<Categories&>(*this);
    coder.encodeInt32(flowType_, "flowType");
    coder.encodeObject(defaultCashFlow_, "defaultCashFlow");
    // The getter resolves a parent known only by its key, so the parent is written even if it was
    // not loaded before.
    coder.encodeObject(self.parentCategory(), "parentCategory");
    coder.encodeObject(platform::ArchiveObject::arrayOf(self.categoryArray()), "categoryArray");
    coder.encodeObject(description_, "description");
    coder.encodeBool(hidden_, "hidden");
    coder.encodeObject(currency_, "currency");
    coder.encodeBool(existTransaction_, "existTransaction");
    coder.encodeObject(dateLastChange_, "dateLastChange");
    coder.encodeObject(checkForGeneralCategory_, "checkForGeneralCategory");
}

void Categories::initWithCoder(platform::Coder& coder) {
    BaseGuideObject::initWithCoder(coder);
    flowType_ = coder.decodeInt32ForKey("flowType");
    defaultCashFlow_ = coder.decodeRecordForKey<Balance>("defaultCashFlow");
    // Sets the key along with the reference, so the parent can still be looked up once the weak
    // reference lapses.
    setParentCategory(coder.decodeRecordForKey<Categories>("parentCategory"));
    if (auto children = coder.decodeRecordArrayForKey<Categories>("categoryArray")) {
        // A category is never its own sub-category (a damaged archive could say so).
        std::erase_if(*children,
                      [this](const auto& child) { return !child || child.get() == this; });
        categoryArray_ = std::move(*children);
    } else {
        // Without a list in the archive the sub-categories count as not loaded, and
        // categoryArray() will ask the logic for them.
        categoryArray_.reset();
    }
    description_ = coder.decodeStringForKey("description").value_or("");
    hidden_ = coder.decodeBoolForKey("hidden");
    currency_ = coder.decodeRecordForKey<Currency>("currency");
    existTransaction_ = coder.decodeBoolForKey("existTransaction");
    dateLastChange_ = coder.decodeDateForKey("dateLastChange");
    checkForGeneralCategory_ = coder.decodeStringForKey("checkForGeneralCategory");
    // These members are not in the archive; values left from before decoding would belong to the
    // record's earlier contents.
    budgetInfoArray_.clear();
    reportBudgetInfoArray_.clear();
    income_.reset();
    outcome_.reset();
    hiddenItem_.reset();
}

} // namespace ledrix
