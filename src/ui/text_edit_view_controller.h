// UITextEditViewController: the screen that edits a longer text (the description or note of a
// category, payee, transaction, account or imported transaction) in a one-row grouped table with
// Cancel, Save and a clear button. Save hands the text back through the result callback.
//
//   auto editor = std::make_shared<UITextEditViewController>(payee->description(), true);
//   editor->setDelegate(form);      // baseViewControllerItemSelected(editor, std::string)
//   navigationController()->pushViewController(editor, true);
//
// Read-only (editable false) it shows the text in a taller row with the back button only.
#pragma once

#include "ui/base_view_controller.h"

#include "platform/uikit/text_view.h"

#include <memory>
#include <string>

namespace ledrix {

class UICustomButton;

class UITextEditViewController : public UIBaseTableViewController,
                                 public platform::TextViewDelegate {
public:
    UITextEditViewController(std::string text, bool editable);
    ~UITextEditViewController() override;

    const std::shared_ptr<UIBaseTableViewCell>& cell() const { return cell_; }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<platform::TextView> view) { textView_ = std::move(view); }
    const std::shared_ptr<UICustomButton>& clearButton() const { return clearButton_; }
    bool editable() const { return editable_; }

    void cancelButtonClick();
    // Reports the text to the delegate, then leaves.
    void saveButtonClick();
    void clearButtonClick();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
        return cell_;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) override;
    void textViewDidChange(platform::TextView& view) override;

private:
    class TextViewForwarder;
    void leave();

    std::shared_ptr<UIBaseTableViewCell> cell_;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<UICustomButton> clearButton_;
    bool editable_;
    std::string string_;
    std::shared_ptr<TextViewForwarder> forwarder_;
};

} // namespace ledrix
