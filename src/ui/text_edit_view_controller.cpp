/*
 * Shows a text in a text view inside the table's single cell and reports it when saved. The
 * constructor's text waits in string_ until viewDidLoad builds the views and copies it over; from
 * then on the text view holds the current text and string_ is not updated. The button and text
 * handlers therefore need viewDidLoad to have run. Text changes arrive through a small forwarder
 * object and decide whether the clear button shows.
 */
#include "ui/text_edit_view_controller.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "store/text_lookup.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"

namespace ledrix {

// Holds a plain reference to the screen that owns it, so it must not be called once that screen is
// gone.
class UITextEditViewController::TextViewForwarder : public platform::TextViewDelegate {
public:
    explicit TextViewForwarder(UITextEditViewController& screen) : screen_(screen) {}
    void textViewDidChange(platform::TextView& view) override { screen_.textViewDidChange(view); }

private:
    UITextEditViewController& screen_;
};

UITextEditViewController::UITextEditViewController(std::string text, bool editable)
    : UIBaseTableViewController(1, 0), editable_(editable), string_(std::move(text)) {
    setTitleText(localizedString("DescriptionCellTitle"));
    setHidesBottomBarWhenPushed(true);
    forwarder_ = std::make_shared<TextViewForwarder>(*this);
}

UITextEditViewController::~UITextEditViewController() = default;

void UITextEditViewController::viewDidLoad() {
    UIBaseTableViewController::viewDidLoad();
    const double height = view()->bounds().size.height;
    if (editable_) {
        auto cancel = UIConfiguration::buttonIPadWithFrame({10, 12, 70, 24},
                                                           localizedString("CancelButtonTitle"));
        cancel->addAction([this](platform::Control&) { cancelButtonClick(); },
                          platform::ControlEventTouchUpInside, this);
        setLeftButton(cancel);
        auto save = UIConfiguration::buttonIPadWithFrame({240, 12, 70, 24},
                                                         localizedString("SaveButtonTitle"));
        save->addAction([this](platform::Control&) { saveButtonClick(); },
                        platform::ControlEventTouchUpInside, this);
        setRightButton(save);
    }
    cell_ = std::make_shared<UIBaseTableViewCell>("");
    cell_->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell_->setShowLine(false);
    // The editable height matches the row height returned below: a view 480 high gives 191 for
    // both.
    textView_ =
        std::make_shared<platform::TextView>(editable_ ? platform::Rect{0, 0, 285, height - 289}
                                                       : platform::Rect{7, 44, 306, height - 73});
    textView_->setFont(platform::Font::boldSystemFontOfSize(15));
    textView_->setBackgroundColor(platform::Color::clearColor());
    textView_->setEditable(editable_);
    textView_->setDelegate(forwarder_);
    textView_->setKeyboardType(platform::KeyboardType::Default);
    textView_->setTextColor(UIConfiguration::systemWhiteColor());
    cell_->contentView()->addSubview(textView_);
    clearButton_ =
        std::make_shared<UICustomButton>(platform::Rect{250, 0, 70, 50}, UICustomButton::kDark);
    clearButton_->addAction([this](platform::Control&) { clearButtonClick(); },
                            platform::ControlEventTouchUpInside, this);
    // Added after the text view, so it lies on top where the two overlap, from x 250 to 285.
    cell_->contentView()->addSubview(clearButton_);
    textView_->setText(string_);
    // Sets the starting state by the same rule as textViewDidChange: hidden for an empty text and
    // whenever the screen is read-only.
    clearButton_->setHidden(string_.empty() || !editable_);
}

void UITextEditViewController::viewDidAppear(bool animated) {
    UIBaseTableViewController::viewDidAppear(animated);
    // The row is in the window once the table has laid out its cells.
    if (const auto& table = tableView())
        table->layoutIfNeeded();
    if (textView_)
        textView_->becomeFirstResponder();
}

std::optional<double>
UITextEditViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                           const platform::IndexPath&) {
    if (!editable_)
        return 390;
    return view()->bounds().size.height - 289;
}

void UITextEditViewController::textViewDidChange(platform::TextView& view) {
    clearButton_->setHidden(view.text().empty() || !editable_);
}

// Empties the view only. The delegate hears nothing until Save, so Cancel still leaves the
// caller's text as it was.
void UITextEditViewController::clearButtonClick() {
    textView_->setText("");
}

// Does nothing when the screen is not inside a navigation controller.
void UITextEditViewController::leave() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void UITextEditViewController::cancelButtonClick() {
    leave();
}

void UITextEditViewController::saveButtonClick() {
    // The text is reported before the screen is popped, and an empty text is reported too. It goes
    // out as a std::string, the type the receiver expects. Without a delegate the screen just
    // closes.
    if (delegate())
        notifyItemSelected(std::string(textView_->text()));
    leave();
}

} // namespace ledrix
