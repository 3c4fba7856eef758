// The category editor and its flow type screen.
//
// CategoryViewController adds a category (nothing given) or changes one: its icon and name, its
// direction (only while new, on FlowTypeViewController), its default account, its parent, its
// currency and its description; an existing category can be deleted or, when deleted, restored.
// The editor works on a copy of the category (Categories::editingCopy) and hands it to
// CategoryLogic::saveCategory, which checks it, shows the refusal alerts and saves; so a refused
// save or Cancel never leaves unsaved values in the category other screens show.
//
//   auto editor = std::make_shared<CategoryViewController>(nullptr);   // a new category
//   editor->item()->setFlowType(Categories::kFlowIncome);
//   editor->setParentCategory(salary);                                  // a preset parent
//   navigationController()->pushViewController(editor, true);
//
// The editor hands nothing back: saved categories reach the grids through the logic's change
// notice, and a sub-grid right below the editor is turned to the saved category's parent.
//
// The default account row opens the account picker of the transaction screens, which register a
// maker for it at start-up (setCategoryEditorPickers); without one the row does nothing. The
// currency row (a currency list row: flag, code, name and rate) opens the currency list unless
// another picker is registered. Their results come back as std::shared_ptr<Balance> and
// std::shared_ptr<Currency>.
#pragma once

#include "ui/base_view_controller.h"

#include "store/categories.h"

#include "platform/uikit/action_sheet.h"
#include "platform/uikit/alert_view.h"

#include <any>
#include <functional>
#include <memory>

namespace platform {
class Button;
}

namespace ledrix {

class Balance;
class CategoryLogic;
class Currency;
class CurrencyTableViewCell;
class UIImageAndTextEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;

// Makers of the pickers the category editor opens from screens above the reference lists.
struct CategoryEditorPickers {
    // The account picker of cash accounts and credit cards (select balance type 0).
    std::function<std::shared_ptr<UIBaseViewController>()> accountPicker;
    // The currency list.
    std::function<std::shared_ptr<UIBaseViewController>()> currencyPicker;
};
CategoryEditorPickers categoryEditorPickers();
void setCategoryEditorPickers(CategoryEditorPickers pickers);

class CategoryViewController : public UIBaseTableViewController,
                               public UIBaseViewControllerDelegate,
                               public platform::ActionSheetDelegate,
                               public platform::AlertViewDelegate {
public:
    static constexpr int kDeleteSheetTag = 616;

    // Rows of section 1.
    enum class Row { flowType, defaultAccount, parent, currency, description, none };

    explicit CategoryViewController(std::shared_ptr<Categories> category);
    // The editor of a new category: under `parent` (and of its flow type) when there is one, else
    // at the top level of `flowType`.
    static std::shared_ptr<CategoryViewController>
    newCategoryEditor(const std::shared_ptr<Categories>& parent, std::int32_t flowType);
    ~CategoryViewController() override;

    // YES for an existing category.
    bool isEditingCategory() const { return isEditing_; }
    // The category being edited: the copy of an existing category, or the new one.
    const std::shared_ptr<Categories>& item() const { return item_; }
    // The category the logic keeps (the new one itself while new).
    const std::shared_ptr<Categories>& storedCategory() const { return stored_; }
    const std::shared_ptr<Categories>& parentCategory() const { return parentCategory_; }
    // A parent preset by the opener (the sub-grid's parent for a new sub-category).
    void setParentCategory(std::shared_ptr<Categories> parent) {
        parentCategory_ = std::move(parent);
    }

    const std::shared_ptr<UIImageAndTextEditTableViewCell>& imageAndTextCell() const {
        return imageAndTextCell_;
    }
    const std::shared_ptr<UIBaseTableViewCell>& flowTypeCell() const { return flowTypeCell_; }
    const std::shared_ptr<UIImageTableViewCell>& cashFlowCell() const { return cashFlowCell_; }
    const std::shared_ptr<UIImageTableViewCell>& parentCategoryCell() const {
        return parentCategoryCell_;
    }
    const std::shared_ptr<UITextEditTableViewCell>& descriptionCell() const {
        return descriptionCell_;
    }
    const std::shared_ptr<CurrencyTableViewCell>& currencyCell() const { return currencyCell_; }
    // The footer's Delete or Restore button, when there is one.
    const std::shared_ptr<platform::Button>& footerButton() const { return footerButton_; }
    // What row `row` of section 1 shows.
    Row rowAt(int row) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void saveButtonClick();
    void cancelButtonClick();
    void backButtonClick() override;
    void clearCashButtonClick();
    void clearButtonClick();
    void restoreButtonClick();
    void deleteButtonClick();
    void imageButtonClick();

    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override;
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    std::optional<double>
    tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                     const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::shared_ptr<CategoryViewController> self();
    bool hasLiveSubcategories() const;
    void showParent();
    void setDefaultCashFlow();
    void showCurrency();
    void showFlowType();
    // Saves the category after the question about its sub-categories' direction.
    void saveWithSubcategoryDirection();
    // After a save: a sub-grid right below turns to the category's parent; then the editor goes.
    void finishSaved();
    void leave();
    void pushPicker(const std::shared_ptr<UIBaseViewController>& picker);

    bool isEditing_;
    std::shared_ptr<Categories> stored_;
    std::shared_ptr<Categories> item_;
    std::shared_ptr<CategoryLogic> logic_;
    std::shared_ptr<Categories> parentCategory_;
    std::shared_ptr<UIImageAndTextEditTableViewCell> imageAndTextCell_;
    std::shared_ptr<UIBaseTableViewCell> flowTypeCell_;
    std::shared_ptr<UIImageTableViewCell> cashFlowCell_;
    std::shared_ptr<UIImageTableViewCell> parentCategoryCell_;
    std::shared_ptr<UITextEditTableViewCell> descriptionCell_;
    std::shared_ptr<CurrencyTableViewCell> currencyCell_;
    std::shared_ptr<platform::Button> footerButton_;
    std::shared_ptr<platform::ActionSheet> deleteSheet_;
    std::shared_ptr<platform::AlertView> directionAlert_;
};

// The direction of a new category: income or expense, the current one checked.
class FlowTypeViewController : public UIBaseTableViewController {
public:
    explicit FlowTypeViewController(std::weak_ptr<Categories> category);

    std::shared_ptr<Categories> item() const { return item_.lock(); }

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 2; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView& table,
                                   const platform::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                          const platform::IndexPath& path) override;

private:
    std::weak_ptr<Categories> item_;
};

} // namespace ledrix
