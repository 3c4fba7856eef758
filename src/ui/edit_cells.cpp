/*
 * Implements the table rows of the edit forms: text fields with a title, icon rows, switches,
 * check buttons, setting values, greyed rows and the payee search. Each cell builds its subviews
 * once in its constructor and places them in layoutSubviews, after the base class's pass, because
 * several frames are worked out from the title's frame or the content size. Setters that change
 * what a frame depends on ask for a new layout. The fields of the two text edit cells and the
 * payee cell report to forwarder objects made for their cell, and button and switch actions are
 * passed through to the inner control.
 */
#include "ui/edit_cells.h"

#include "ui/app_delegate.h"
#include "ui/check_button.h"
#include "ui/custom_switch.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/reference/payee_logic.h"
#include "store/categories.h"
#include "store/database_provider.h"
#include "store/payee.h"
#include "store/text_lookup.h"

#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_range.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

// Removes the last character whatever it is, so the title must end in its colon: "Name:" has 5
// characters and gives "Name". Counting characters instead of bytes keeps titles outside ASCII
// whole, and the empty check avoids a length of -1.
std::string titleWithoutColon(const std::string& title) {
    if (title.empty())
        return title;
    return platform::substringWithRange(title, {0, platform::characterCount(title) - 1});
}

// --- PlaceholderFieldDelegate --------------------------------------------------------------------

namespace {

// The platform's standard font size, of the icon rows' texts.
constexpr double kEditCellStandardFontSize = 14;
// Between a text field and the accessory button after it.
constexpr double kAccessoryGap = 4;

// A field that is not a UIBaseTextField has no such state and is left as it is.
void setPlaceholderFieldEditing(platform::TextField& field, bool editing) {
    if (auto* base = dynamic_cast<UIBaseTextField*>(&field))
        base->setEditing(editing);
}

} // namespace

void PlaceholderFieldDelegate::textFieldDidBeginEditing(platform::TextField& field) {
    // An empty field is not marked as editing when it gets the focus; the first change to its text
    // does that.
    if (!field.text().empty())
        setPlaceholderFieldEditing(field, true);
}

bool PlaceholderFieldDelegate::textFieldShouldChangeCharactersInRangeReplacementString(
    platform::TextField& field, platform::TextRange, const std::string&) {
    // Marks the field before the change is applied, and accepts every change.
    setPlaceholderFieldEditing(field, true);
    return true;
}

void PlaceholderFieldDelegate::textFieldDidEndEditing(platform::TextField& field) {
    setPlaceholderFieldEditing(field, false);
}

bool PlaceholderFieldDelegate::textFieldShouldClear(platform::TextField& field) {
    // Empties the field itself and drops the editing mark in the same step, so the field is back
    // in the state it has when empty and untouched.
    field.setText("");
    setPlaceholderFieldEditing(field, false);
    return true;
}

bool PlaceholderFieldDelegate::textFieldShouldReturn(platform::TextField& field) {
    // The Return key ends the editing.
    field.resignFirstResponder();
    return true;
}

// --- UITextEditTableViewCell ---------------------------------------------------------------------

UITextEditTableViewCell::UITextEditTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    commonInit();
}

UITextEditTableViewCell::UITextEditTableViewCell(platform::TableViewCellStyle style,
                                                 std::string reuseIdentifier)
    : UIBaseTableViewCell(style, std::move(reuseIdentifier)) {
    commonInit();
}

// Shared by both constructors, so the two ways of making the cell differ only in the base class's
// style.
void UITextEditTableViewCell::commonInit() {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // The forwarder is built on a reference to this cell, so it must not be used after the cell is
    // gone.
    forwarder_ = std::make_shared<TextFieldDelegateForwarder>(*this);
    textField_ = std::make_shared<UIBaseTextField>();
    textField_->setFont(UIConfiguration::systemFont());
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    textField_->setBackgroundColor(platform::Color::clearColor());
    textField_->setDelegate(forwarder_);
    textField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    // An empty title is a case of its own: layoutSubviews then gives the field the whole row.
    textLabel()->setText("");
    textLabel()->setFont(UIConfiguration::systemFont());
    contentView()->addSubview(textField_);
}

std::string UITextEditTableViewCell::textString() const {
    return titleWithoutColon(textLabel()->text());
}

void UITextEditTableViewCell::setTextString(const std::string& text) {
    // The title carries the colon and the placeholder does not; textString() takes it off again,
    // so "Name" is shown as "Name:" and read back as "Name".
    textLabel()->setText(text + ":");
    textField_->setPlaceholder(text);
    setNeedsLayout();
}

bool UITextEditTableViewCell::resignFirstResponder() {
    // Both the cell and its field give up the focus, but the result is the base class's answer,
    // not the field's.
    const bool resigned = UIBaseTableViewCell::resignFirstResponder();
    textField_->resignFirstResponder();
    return resigned;
}

// Works out the field's frame in steps: first beside the title, then wider or narrower depending
// on the accessory, and only then applied. The order matters, since the limits at the end must act
// on the widened frame.
void UITextEditTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Rect content = contentView()->bounds();
    const double width = content.size.width;
    const double height = content.size.height;
    const auto& title = textLabel();
    platform::Rect field;
    if (title->text().empty()) {
        field = {5, 2, width - 10, height - 2};
    } else {
        // The field starts 5 points after the measured text, not after the label's frame. With a
        // content width of 300, a label at x = 10 and a text 60 wide, it starts at 75 and is 300 -
        // 60 - 15 = 225 wide, ending at 300.
        const double titleWidth = platform::sizeWithFont(title->text(), title->font()).width;
        const platform::Rect label = title->frame();
        field = {label.origin.x + titleWidth + 5, label.origin.y, width - titleWidth - 15,
                 label.size.height};
    }
    // A hidden accessory view with no drawn accessory leaves its place free, and the field takes
    // over the button's width.
    if (accessoryView() && accessoryView()->isHidden() &&
        accessoryType() == platform::TableViewCellAccessoryType::None && accessoryButton())
        field.size.width += accessoryButton()->frame().size.width;
    // The field (and its clear button) ends before the shown accessory button, so that both show
    // whole and each takes its own taps.
    if (const auto container = accessoryContainer();
        container && !container->isHidden() && container->superviewPointer()) {
        // The container's left edge is converted to the content view's coordinates before it is
        // compared with the field. A container at 260 gives a limit of 256, which cuts a field
        // from 75 to 300 down to a width of 181.
        const double limit =
            container->convertPointToView({0, 0}, contentView().get()).x - kAccessoryGap;
        // The lower bound of 0 keeps the width from turning negative when a long title already
        // reaches past the limit.
        field.size.width = std::max(0.0, std::min(field.maxX(), limit) - field.minX());
    }
    // The content ends right where a drawn accessory (the ">" of a row that opens a screen)
    // begins: the field's text keeps the same gap before it.
    if (accessoryType() != platform::TableViewCellAccessoryType::None &&
        (!accessoryView() || !accessoryView()->isHidden()))
        field.size.width =
            std::max(0.0, std::min(field.maxX(), width - kAccessoryGap) - field.minX());
    textField_->setFrame(field);
    // Raised above its siblings so that a title label reaching under the field does not cover it.
    contentView()->bringSubviewToFront(textField_.get());
    if (tableStyle() == 1)
        textField_->setPlaceholderColor(UIConfiguration::systemBraunColor());
    // Colours are set on each layout, after the base class's pass, so they hold against any that
    // pass may have set.
    title->setTextColor(UIConfiguration::modalDarkBraunColor());
    textField_->setTextColor(UIConfiguration::systemBraunColor());
}

// --- UIImageAndTextEditTableViewCell -------------------------------------------------------------

UIImageAndTextEditTableViewCell::UIImageAndTextEditTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setText(localizedString("SelectMenuItem"));
    contentView()->addSubview(imageButton_);
    // As in the text cell, the field's events reach this cell through a forwarder that refers to
    // it.
    forwarder_ = std::make_shared<TextFieldDelegateForwarder>(*this);
    textField_ = std::make_shared<UIBaseTextField>();
    textField_->setFont(platform::Font::boldSystemFontOfSize(kEditCellStandardFontSize));
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    textField_->setBackgroundColor(platform::Color::clearColor());
    textField_->setDelegate(forwarder_);
    textField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    textField_->setTextColor(UIConfiguration::systemBraunColor());
    // The label gets the field's colour because setSelected copies the colour the other way;
    // without this the first selection change would recolour the field.
    textLabel()->setTextColor(textField_->textColor());
    contentView()->addSubview(textField_);
}

std::shared_ptr<const platform::Image> UIImageAndTextEditTableViewCell::imageValue() const {
    return imageButton_->image();
}

void UIImageAndTextEditTableViewCell::setImageValue(std::shared_ptr<const platform::Image> image) {
    imageButton_->setImage(std::move(image));
}

// Switches both halves together; the two setters below can also be used alone, for instance to
// lock the icon and leave the text open.
void UIImageAndTextEditTableViewCell::setEditable(bool editable) {
    setImageEditable(editable);
    setTextEditable(editable);
}

void UIImageAndTextEditTableViewCell::setTextEditable(bool editable) {
    textField_->setUserInteractionEnabled(editable);
}

void UIImageAndTextEditTableViewCell::setImageEditable(bool editable) {
    // A locked icon loses its caption as well as its taps, so the row does not invite a choice it
    // would not accept.
    imageButton_->setShowText(editable);
    imageButton_->setUserInteractionEnabled(editable);
}

void UIImageAndTextEditTableViewCell::addImageButtonAction(platform::Control::Action action,
                                                           unsigned events, const void* owner) {
    // The action sits on the button itself, so it answers taps on the icon and not on the rest of
    // the row.
    imageButton_->addAction(std::move(action), events, owner);
}

bool UIImageAndTextEditTableViewCell::becomeFirstResponder() {
    // Focus goes straight to the text field, and its answer is the cell's answer; the base class
    // is not asked, here or when resigning.
    return textField_->becomeFirstResponder();
}

bool UIImageAndTextEditTableViewCell::resignFirstResponder() {
    return textField_->resignFirstResponder();
}

void UIImageAndTextEditTableViewCell::setSelected(bool selected, bool animated) {
    UIBaseTableViewCell::setSelected(selected, animated);
    // The base call comes first, so that a colour it gives the label for the selected state is the
    // one copied to the field.
    textField_->setTextColor(textLabel()->textColor());
}

void UIImageAndTextEditTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double height = content.height;
    // In a row 44 high and 300 wide the button is 46 by 46, and the field starts at 59 with a
    // width of 300 - 44 - 20 = 236, which leaves 5 points at the right.
    imageButton_->setFrame({0, 0, height + 2, height + 2});
    textField_->setFrame({height + 15, 5, content.width - height - 20, height - 10});
    // The icon stands left of the grouped background.
    if (const auto& background = backgroundView()) {
        // Moves the left edge and narrows the width by the same amount, 54 points for a background
        // 44 high, so the right edge stays put. The shift is added to the frame found here, which
        // therefore has to be the unshifted one.
        platform::Rect frame = background->frame();
        frame.origin.x += frame.size.height + 10;
        frame.size.width -= frame.size.height + 10;
        background->setFrame(frame);
    }
    if (tableStyle() == 1)
        textField_->setPlaceholderColor(UIConfiguration::systemBraunColor());
}

// --- UIImageTableViewCell ------------------------------------------------------------------------

UIImageTableViewCell::UIImageTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    // The icon is for show only and takes no touches of its own.
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    clearButton_ = std::make_shared<UICustomButton>(platform::Rect{}, UICustomButton::kDark);
    // Hidden until the owner asks for it with setClearButtonHidden.
    clearButton_->setHidden(true);
    contentView()->addSubview(clearButton_);
}

// Builds a row that opens a chooser: a grey prompt, the arrow at the right, and a visible
// selection in place of the constructor's None. The prompt is looked up once, in the language
// current at that moment.
std::shared_ptr<UIImageTableViewCell>
UIImageTableViewCell::pickerRow(std::string reuseIdentifier, const std::string& placeholderKey) {
    auto cell = std::make_shared<UIImageTableViewCell>(std::move(reuseIdentifier));
    cell->setPlaceholder(localizedString(placeholderKey));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
    cell->setClearButtonHidden(true);
    return cell;
}

void UIImageTableViewCell::showTextOrPlaceholder() {
    const auto& title = textLabel();
    // One label serves for both text and prompt. An unset text and an empty one count the same and
    // show the placeholder in light grey and regular weight; a real text is brown and bold.
    if (textString_ && !textString_->empty()) {
        title->setText(*textString_);
        title->setTextColor(UIConfiguration::systemBraunColor());
        title->setFont(platform::Font::boldSystemFontOfSize(kEditCellStandardFontSize));
    } else {
        title->setText(placeholder_.value_or(""));
        title->setTextColor(platform::Color::lightGrayColor());
        title->setFont(platform::Font::systemFontOfSize(kEditCellStandardFontSize));
    }
    setNeedsLayout();
}

void UIImageTableViewCell::setTextString(std::optional<std::string> text) {
    textString_ = std::move(text);
    // textString_ keeps the value itself, so the prompt on show is not mistaken for a text.
    showTextOrPlaceholder();
}

void UIImageTableViewCell::setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    // While a text is shown the new prompt is just stored; it appears once the text is unset or
    // empty.
    if (!textString_ || textString_->empty())
        showTextOrPlaceholder();
}

std::shared_ptr<const platform::Image> UIImageTableViewCell::imageValue() const {
    return imageButton_->image();
}

void UIImageTableViewCell::setImageValue(std::shared_ptr<const platform::Image> image) {
    imageButton_->setImage(std::move(image));
    // Whether there is an image decides on the label's frame, so a change needs a new layout.
    setNeedsLayout();
}

void UIImageTableViewCell::setImageAlpha(double alpha) {
    imageButton_->setAlpha(alpha);
}

void UIImageTableViewCell::setClearButtonHidden(bool hidden) {
    clearButton_->setHidden(hidden);
    // The label gives way to a shown button, so its width has to be worked out again.
    setNeedsLayout();
}

void UIImageTableViewCell::addClearButtonAction(platform::Control::Action action, unsigned events,
                                                const void* owner) {
    clearButton_->addAction(std::move(action), events, owner);
}

void UIImageTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double height = content.height;
    // In a row 44 high the icon is 34 by 34 with 5 points around it, and the clear button is a 44
    // point square at the right end.
    imageButton_->setFrame({5, 5, height - 10, height - 10});
    clearButton_->setFrame({content.width - height, 0, height, height});
    // With an icon the label starts at 44; in a row 300 wide it is 300 - 44 - 44 = 212 wide beside
    // a shown clear button and 256 without. Lacking an icon, it keeps the frame it had after the
    // base class's pass.
    if (imageButton_->image()) {
        const double clear = clearButton_->isHidden() ? 0 : height;
        textLabel()->setFrame({height, 0, content.width - height - clear, height});
    }
    contentView()->bringSubviewToFront(clearButton_.get());
}

// --- UISwitchTableViewCell -----------------------------------------------------------------------

UISwitchTableViewCell::UISwitchTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    customSwitch_ = std::make_shared<UICustomSwitch>();
    contentView()->addSubview(customSwitch_);
}

bool UISwitchTableViewCell::on() const {
    return customSwitch_->isOn();
}

void UISwitchTableViewCell::setOn(bool on, bool animated) {
    // Goes straight to the switch, which sends no value-changed event for a state set in code;
    // actions added below run for the user's touches.
    customSwitch_->setOn(on, animated);
}

bool UISwitchTableViewCell::allowUserSlide() const {
    return customSwitch_->allowUserSlide();
}

void UISwitchTableViewCell::setAllowUserSlide(bool allow) {
    customSwitch_->setAllowUserSlide(allow);
}

void UISwitchTableViewCell::addSwitchAction(platform::Control::Action action, unsigned events,
                                            const void* owner) {
    customSwitch_->addAction(std::move(action), events, owner);
}

void UISwitchTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    // The switch's own size is used, as it has a fixed one. In a row 300 by 44 it stands at x =
    // 300 - 94 - 5 = 201 and y = (44 - 27) / 2 = 8.5.
    const platform::Size size = customSwitch_->frame().size;
    customSwitch_->setFrame({content.width - size.width - 5, (content.height - size.height) / 2,
                             size.width, size.height});
    textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
}

// --- UICheckButtonTableViewCell ------------------------------------------------------------------

UICheckButtonTableViewCell::UICheckButtonTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setUp();
}

UICheckButtonTableViewCell::UICheckButtonTableViewCell(platform::TableViewCellStyle style,
                                                       std::string reuseIdentifier)
    : UIBaseTableViewCell(style, std::move(reuseIdentifier)) {
    setUp();
}

// Common to both constructors. Despite its name, customSwitch_ holds a UICheckButton in this cell.
void UICheckButtonTableViewCell::setUp() {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    customSwitch_ = UICheckButton::make();
    contentView()->addSubview(customSwitch_);
    textLabel()->setFont(platform::Font::boldSystemFontOfSize(16));
}

bool UICheckButtonTableViewCell::on() const {
    return customSwitch_->checked();
}

void UICheckButtonTableViewCell::setOn(bool on) {
    customSwitch_->setChecked(on);
}

void UICheckButtonTableViewCell::addSwitchAction(platform::Control::Action action, unsigned events,
                                                 const void* owner) {
    customSwitch_->addAction(std::move(action), events, owner);
}

void UICheckButtonTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    // On the right, the 40 point button ends 5 points before the edge, at x = 255 in a row 300
    // wide, rounded to whole points. The title keeps the frame it already has, so the method can
    // return here.
    if (!checkButtonOnLeft_) {
        customSwitch_->setFrame(
            {std::round(content.width - 45), std::round((content.height - 40) / 2), 40, 40});
        return;
    }
    customSwitch_->setFrame({2, (content.height - 40) / 2, 40, 40});
    // With the button at 2 to 42, the title starts where it ends. Only x and width change; the
    // vertical place stays as it was.
    platform::Rect title = textLabel()->frame();
    title.origin.x = 42;
    title.size.width = content.width - 40;
    textLabel()->setFrame(title);
    // Keeps the button above the title, so that a label frame touching it does not take its taps.
    contentView()->bringSubviewToFront(customSwitch_.get());
    if (const auto& detail = detailTextLabel()) {
        const platform::Rect own = detail->frame();
        // The second line is aligned with the moved title and raised by 2 points; styles without a
        // detail label skip this.
        detail->setFrame({title.origin.x, own.origin.y - 2, title.size.width, own.size.height});
    }
}

// --- UISettingCell -------------------------------------------------------------------------------

namespace {

// The first frame ends at 255, just before the clear button at 260. The second is 20 points wider
// and runs to 275, over the button's place, for when the button is hidden.
constexpr platform::Rect kSettingValueFrame{105, 10, 150, 20};
constexpr platform::Rect kSettingEmptyValueFrame{105, 10, 170, 20};

} // namespace

UISettingCell::UISettingCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    textLabel()->setFont(platform::Font::boldSystemFontOfSize(16));
    textLabel()->setTextColor(UIConfiguration::systemWhiteColor());
    clearButton_ =
        std::make_shared<UICustomButton>(platform::Rect{260, 10, 20, 20}, UICustomButton::kDark);
    contentView()->addSubview(clearButton_);
    // Right-aligned, so the value stands next to the clear button however short it is.
    itemLabel_ = std::make_shared<platform::Label>(kSettingValueFrame);
    itemLabel_->setTextAlignment(platform::TextAlignment::Right);
    itemLabel_->setFont(platform::Font::systemFontOfSize(15));
    itemLabel_->setTextColor(platform::Color::blackColor());
    itemLabel_->setBackgroundColor(platform::Color::clearColor());
    contentView()->addSubview(itemLabel_);
}

// The old button leaves the view before the new one is added. Null is allowed and leaves the row
// without one, which setObject checks for. The new button keeps the frame its caller gave it.
void UISettingCell::setClearButton(std::shared_ptr<UICustomButton> button) {
    if (clearButton_)
        clearButton_->removeFromSuperview();
    clearButton_ = std::move(button);
    if (clearButton_)
        contentView()->addSubview(clearButton_);
}

void UISettingCell::setTextString(const std::string& text) {
    textLabel()->setText(text);
}

// Shows a record's name, or the word for empty when there is none, and keeps the clear button in
// step: it is offered only when there is something to clear.
void UISettingCell::setObject(const std::shared_ptr<BaseObject>& record) {
    if (!record) {
        itemLabel_->setText(localizedString("EmptyTitle"));
        if (clearButton_)
            clearButton_->setHidden(true);
        itemLabel_->setFrame(kSettingEmptyValueFrame);
        return;
    }
    // The category case is tried first, so that a category shows its full name even if it would
    // pass the more general cast too. A record of neither kind shows an empty value but still gets
    // the clear button.
    if (auto category = std::dynamic_pointer_cast<Categories>(record))
        itemLabel_->setText(category->fullName());
    else if (auto named = std::dynamic_pointer_cast<BaseSyncObject>(record))
        itemLabel_->setText(named->name());
    else
        itemLabel_->setText("");
    if (clearButton_)
        clearButton_->setHidden(false);
    itemLabel_->setFrame(kSettingValueFrame);
}

// --- UIGrayCell ----------------------------------------------------------------------------------

UIGrayCell::UIGrayCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    textField_ = std::make_shared<platform::TextField>();
    textField_->setFont(platform::Font::systemFontOfSize(15));
    textField_->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    textField_->setBackgroundColor(platform::Color::clearColor());
    textField_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    // The field only displays here; it takes no focus and no touches.
    textField_->setUserInteractionEnabled(false);
    contentView()->addSubview(textField_);
    grayView_ = std::make_shared<platform::View>();
    grayView_->setBackgroundColor(platform::Color::grayColor());
    // Half transparent and placed in the background view, so the grey tints the row from behind
    // the title and the field.
    grayView_->setAlpha(0.5);
    grayView_->setUserInteractionEnabled(false);
    // The grey view needs a background view to live in, so one is made if the row has none yet.
    if (!backgroundView())
        setBackgroundView(std::make_shared<platform::View>());
    backgroundView()->addSubview(grayView_);
}

std::string UIGrayCell::textString() const {
    return titleWithoutColon(textLabel()->text());
}

void UIGrayCell::setTextString(const std::string& text) {
    // The text goes to the title with a colon and to the field without one; reading it back uses
    // the title.
    textLabel()->setText(text + ":");
    textField_->setText(text);
    setNeedsLayout();
}

void UIGrayCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const auto& title = textLabel();
    if (title->text().empty()) {
        textField_->setFrame({5, 2, content.width - 10, content.height - 2});
    } else {
        // Places the field after the measured title as the text edit cell does, but with a fixed
        // top of 2 instead of the label's. For a title at x = 10 that is 60 wide, the field starts
        // at 75.
        const double titleWidth = platform::sizeWithFont(title->text(), title->font()).width;
        textField_->setFrame({title->frame().origin.x + titleWidth + 5, 2,
                              content.width - titleWidth - 15, content.height - 2});
    }
    contentView()->bringSubviewToFront(textField_.get());
    // The grey view takes the content's size, from the background view's own origin.
    grayView_->setFrame({0, 0, content.width, content.height});
}

// --- PayeeTableViewCell --------------------------------------------------------------------------

class PayeeTableViewCell::SearchForwarder : public UISearchTextFieldDelegate {
public:
    // Holds the cell by reference and passes both callbacks on, so the cell has to outlive any use
    // of the forwarder.
    explicit SearchForwarder(PayeeTableViewCell& cell) : cell_(cell) {}
    std::optional<std::string> searchTextFieldSearchWithText(UISearchTextField& field,
                                                             const std::string& text) override {
        return cell_.searchTextFieldSearchWithText(field, text);
    }
    bool searchTextFieldShouldReturn(UISearchTextField& field) override {
        return cell_.searchTextFieldShouldReturn(field);
    }

private:
    PayeeTableViewCell& cell_;
};

PayeeTableViewCell::PayeeTableViewCell(platform::TableViewCellStyle style,
                                       std::string reuseIdentifier)
    : UIBaseTableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    forwarder_ = std::make_shared<SearchForwarder>(*this);
    textField_ = std::make_shared<UISearchTextField>(platform::Rect{0, 1, 270, 38});
    textField_->textField()->setBorderStyle(platform::TextBorderStyle::None);
    textField_->textField()->setPlaceholder(localizedString("PayeeTitle"));
    textField_->textField()->setTextColor(UIConfiguration::systemBraunColor());
    textField_->textField()->setKeyboardType(platform::KeyboardType::Default);
    textField_->setDelegate(forwarder_);
    contentView()->addSubview(textField_);
    imageButton_ = std::make_shared<UIImageButton>(platform::Rect{0, 0, 40, 40});
    imageButton_->setShowBackground(false);
    contentView()->addSubview(imageButton_);
    // The app delegate or its data provider may be absent; then logic_ stays unset here, and
    // searches made without it leave the cell with no payee.
    if (auto app = ZembraLedrixAppDelegate::appDelegate())
        if (const auto& store = app->dataProvider())
            logic_ = store->getLogicForType<Payee>();
    clearButton_ =
        std::make_shared<UICustomButton>(platform::Rect{275, 10, 20, 20}, UICustomButton::kDark);
    contentView()->addSubview(clearButton_);
}

PayeeTableViewCell::~PayeeTableViewCell() = default;

void PayeeTableViewCell::setClearButton(std::shared_ptr<UICustomButton> button) {
    // Same exchange as in the setting cell, but the next layout also gives the new button its
    // frame and visibility.
    if (clearButton_)
        clearButton_->removeFromSuperview();
    clearButton_ = std::move(button);
    if (clearButton_)
        contentView()->addSubview(clearButton_);
}

void PayeeTableViewCell::showIconOf(const std::shared_ptr<Payee>& payee) {
    std::shared_ptr<const platform::Image> icon;
    // No payee, or one without an image name, leaves the pointer null and so clears an icon shown
    // before.
    if (payee && !payee->imageName().empty())
        icon = platform::Image::imageNamed(payee->imageName());
    imageButton_->setImage(std::move(icon));
}

void PayeeTableViewCell::setPayee(std::shared_ptr<Payee> payee) {
    payee_ = std::move(payee);
    showIconOf(payee_);
    textField_->setText(payee_ ? payee_->name() : "");
    setNeedsLayout();
    // Lays out at once and not in the next pass, because the icon shifts the field and the payee
    // decides whether the clear button shows.
    layoutIfNeeded();
}

void PayeeTableViewCell::setPayeeName(const std::string& name) {
    textField_->setText(name);
    // The old payee is dropped before the lookup, so it cannot stay behind the new name when there
    // is no logic to ask. The name stays in the field even if no payee is found for it.
    payee_.reset();
    if (auto payees = logic())
        payee_ = payees->searchPayee(name, false);
    showIconOf(payee_);
    setNeedsLayout();
}

std::optional<std::string>
PayeeTableViewCell::searchTextFieldSearchWithText(UISearchTextField&, const std::string& text) {
    // Runs for each search the field asks for, and payee_ follows the outcome: a text without a
    // match leaves the cell with no payee, no icon and no clear button. A match hands its name
    // back to the field.
    payee_.reset();
    if (auto payees = logic())
        payee_ = payees->searchPayee(text, true);
    showIconOf(payee_);
    setNeedsLayout();
    if (!payee_)
        return std::nullopt;
    return payee_->name();
}

bool PayeeTableViewCell::searchTextFieldShouldReturn(UISearchTextField& field) {
    // Ends the editing first and then announces the text as it stands. The notification carries no
    // sender, just the text, so observers cannot tell from it which cell it came from.
    field.resignFirstResponder();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        PayeeTableViewCellTextChangedNotification, nullptr, std::string(field.text()));
    return true;
}

void PayeeTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const double height = content.height;
    imageButton_->setFrame({10, 2, height - 4, height - 4});
    // With an icon in a row 40 high the field starts at 51, just past the icon's right edge at 46;
    // without one it moves left to 10. It runs to the right end in both cases.
    const double x = imageButton_->image() ? height + 11 : 10;
    textField_->setFrame({x, 0, content.width - x, height});
    if (clearButton_) {
        // Inside the row's right end: 10 points further right it would stand half outside the
        // row and the window.
        clearButton_->setFrame({content.width - 40, 0, 40, height});
        // Tied to payee_ and not to the text, so a typed name that matches no payee shows no clear
        // button.
        clearButton_->setHidden(!payee_);
    }
    // The order counts: the field reaches under the clear button's 40 points, so the button is
    // raised last to stay visible and get its taps.
    contentView()->bringSubviewToFront(textField_.get());
    if (clearButton_)
        contentView()->bringSubviewToFront(clearButton_.get());
}

} // namespace ledrix
