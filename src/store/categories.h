// Categories: one income or expense category. Categories form a tree of exactly two levels (top-
// level categories and their sub-categories); transactions, plan lines and import keywords point
// to a category by its key. The record holds the fields, finds its parent and its sub-categories
// on demand through its logic, composes display names, caches budget lines per period and
// serialises itself: an archived category always carries its whole two-level branch.
//
//   auto lunch = std::make_shared<Categories>();
//   lunch->setName("Lunch");
//   lunch->setParentCategory(food);             // parentCategoryPrimaryKey follows
//   lunch->fullName();                          // "Food: Lunch"
//
// Ownership: a parent holds its sub-categories strongly, a sub-category holds its parent weakly
// with the parent's key, and finds the parent again through the logic (the identity map) when the
// weak reference has gone. A loaded tree therefore has no reference cycle to break, and a
// received branch lives as long as its top-level record is held; a received sub-category held on
// its own keeps its parent's key, by which the parent is found locally.
#pragma once

#include "store/base_object.h"
#include "store/budget_info.h"

#include "platform/foundation/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ledrix {

class Balance;
class BaseBudgetObject;
class CategoryLogic;
class Currency;
class PlanItem;

// What a category asks of its logic; CategoryLogic implements it.
class CategoryTreeSource {
public:
    virtual ~CategoryTreeSource() = default;
    virtual std::shared_ptr<Categories> categoryForKey(const std::string& primaryKey) = 0;
    // The visible sub-categories by name; a hidden one becomes the category's hiddenItem.
    virtual std::vector<std::shared_ptr<Categories>> arrayChildCategory(Categories& category) = 0;
    virtual std::shared_ptr<PlanItem> firstPlanItemForCategory(const Categories& category) = 0;
};

class Categories : public BaseGuideObject, public std::enable_shared_from_this<Categories> {
public:
    using Logic = CategoryLogic;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    static constexpr std::int32_t kFlowIncome = 1;
    static constexpr std::int32_t kFlowExpense = 2;

    Categories();
    explicit Categories(std::string primaryKey);
    std::string className() const override { return "Categories"; }

    // Fields ------------------------------------------------------------------------------------
    std::int32_t flowType() const { return flowType_; }
    void setFlowType(std::int32_t flowType) { flowType_ = flowType; }
    bool isIncome() const { return flowType_ == kFlowIncome; }
    const std::shared_ptr<Balance>& defaultCashFlow() const { return defaultCashFlow_; }
    void setDefaultCashFlow(std::shared_ptr<Balance> account) {
        defaultCashFlow_ = std::move(account);
    }
    const std::string& description() const { return description_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    std::shared_ptr<Categories> hiddenItem() const { return hiddenItem_; }
    void setHiddenItem(std::shared_ptr<Categories> item) { hiddenItem_ = std::move(item); }
    bool existTransaction() const { return existTransaction_; }
    void setExistTransaction(bool exists) { existTransaction_ = exists; }
    const std::optional<platform::Date>& dateLastChange() const { return dateLastChange_; }
    void setDateLastChange(std::optional<platform::Date> date) { dateLastChange_ = date; }
    // Empty for most categories; for a parent made by the General split, the key of the row that
    // became its General sub-category. None only when decoded from an archive without the key.
    const std::optional<std::string>& checkForGeneralCategory() const {
        return checkForGeneralCategory_;
    }
    void setCheckForGeneralCategory(std::optional<std::string> key) {
        checkForGeneralCategory_ = std::move(key);
    }
    const std::shared_ptr<BaseBudgetObject>& income() const { return income_; }
    const std::shared_ptr<BaseBudgetObject>& outcome() const { return outcome_; }

    // Tree --------------------------------------------------------------------------------------
    // The parent: the one set, else the record of parentCategoryPrimaryKey found through the
    // logic; none for a top-level category.
    std::shared_ptr<Categories> parentCategory();
    // Also sets parentCategoryPrimaryKey (none for no parent).
    void setParentCategory(const std::shared_ptr<Categories>& parent);
    const std::optional<std::string>& parentCategoryPrimaryKey() const { return parentKey_; }
    // Leaves the parent reference alone; it is resolved from the key on demand.
    void setParentCategoryPrimaryKey(std::optional<std::string> key);
    bool hasParent() const { return parentKey_ && !parentKey_->empty(); }

    // The sub-categories, loaded through the logic when not loaded.
    CategoryList categoryArray();
    // None: not loaded.
    void setCategoryArray(std::optional<CategoryList> list) { categoryArray_ = std::move(list); }
    bool isCategoryArrayLoaded() const { return categoryArray_.has_value(); }
    // Appends and re-sorts by name.
    void addCategory(const std::shared_ptr<Categories>& category);
    // Drops every element with the record's key and re-sorts by name.
    void removeCategory(const Categories& category);
    bool hasSubcategories();
    CategoryList categoryArrayWithOutDeleteCategory();
    // Drops the sub-category lists of a loaded tree (this record, its parent and its siblings).
    void clearCategory();

    std::shared_ptr<CategoryTreeSource> logic() const { return logic_.lock(); }
    void setLogic(std::weak_ptr<CategoryTreeSource> logic) { logic_ = std::move(logic); }
    // The logic that loaded the record, else the open store's category logic.
    std::shared_ptr<CategoryTreeSource> checkLogic();

    // Display names -------------------------------------------------------------------------------
    std::string nameWithDescription() const;
    std::string fullName();
    std::string fullNameWithoutDescription();

    // Currency ------------------------------------------------------------------------------------
    // The own currency, else the open store's default currency.
    std::shared_ptr<Currency> currency() const;
    const std::shared_ptr<Currency>& ownCurrency() const { return currency_; }
    // A currency of another code drops the cached actual currency.
    void setCurrency(std::shared_ptr<Currency> currency);
    // The currency of the first plan line when it has one, else currency(); cached.
    std::shared_ptr<Currency> actualCurrency();
    void clearActualCurrency() { actualCurrency_.reset(); }
    std::shared_ptr<PlanItem> firstPlanItem();
    // The repeat type of the first plan line's rule, -1 without plan lines.
    std::int32_t periodicityType();

    // Budget lines per period ---------------------------------------------------------------------
    std::shared_ptr<BudgetInfo> budgetInfoFrom(platform::Date beginDate, platform::Date endDate);
    std::shared_ptr<BudgetInfo> reportBudgetInfoFrom(platform::Date beginDate,
                                                     platform::Date endDate);
    void setCurrentBudgetFrom(platform::Date beginDate, platform::Date endDate);
    // The actual sum of the period's budget line: its transactions stored from the begin date to
    // the end of the end day (end + 86399 s), each in the default currency times the rate of its
    // own category's actual currency.
    double factSumForPeriodFrom(platform::Date beginDate, platform::Date endDate);
    const std::shared_ptr<BudgetInfo>& currentBudgetInfo() const { return currentBudgetInfo_; }
    const std::vector<std::shared_ptr<BudgetInfo>>& budgetInfoArray() const {
        return budgetInfoArray_;
    }
    void clearBudget();

    // Editing -------------------------------------------------------------------------------------
    // A copy with the same key for the category form: name, icon, deletion, direction, account,
    // description, hidden flag, currency, General mark and the parent (reference and key). The
    // form edits it; the logic copies it back only once the save has passed every check.
    std::shared_ptr<Categories> editingCopy() const;
    void takeEditedFields(const Categories& edited);

    // Archive -------------------------------------------------------------------------------------
    // The base keys, then "flowType", "defaultCashFlow", "parentCategory", "categoryArray",
    // "description", "hidden", "currency", "existTransaction", "dateLastChange",
    // "checkForGeneralCategory"; the parent and the sub-categories through their getters.
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::shared_ptr<BudgetInfo> budgetInfoIn(std::vector<std::shared_ptr<BudgetInfo>>& cache,
                                             std::size_t& hint, platform::Date beginDate,
                                             platform::Date endDate);
    static void sortByName(CategoryList& list);

    std::int32_t flowType_ = kFlowExpense;
    std::shared_ptr<Balance> defaultCashFlow_;
    std::weak_ptr<Categories> parent_;
    std::optional<std::string> parentKey_;
    std::optional<CategoryList> categoryArray_;
    std::string description_;
    bool hidden_ = false;
    std::shared_ptr<Categories> hiddenItem_;
    std::shared_ptr<Currency> currency_;
    std::shared_ptr<Currency> actualCurrency_;
    bool existTransaction_ = false;
    std::optional<platform::Date> dateLastChange_;
    std::optional<std::string> checkForGeneralCategory_ = std::string();
    std::vector<std::shared_ptr<BudgetInfo>> budgetInfoArray_;
    std::vector<std::shared_ptr<BudgetInfo>> reportBudgetInfoArray_;
    // Where each cache's last line was found.
    std::size_t budgetInfoHint_ = 0;
    std::size_t reportBudgetInfoHint_ = 0;
    std::shared_ptr<BudgetInfo> currentBudgetInfo_;
    std::shared_ptr<BaseBudgetObject> income_;
    std::shared_ptr<BaseBudgetObject> outcome_;
    std::weak_ptr<CategoryTreeSource> logic_;
};

} // namespace ledrix
