/*
 * Draws one bill row: stacked background pictures, an icon, three text lines and a pay or undo
 * button tinted by the row's group. Data enters through setItem, which hands over to showItem to
 * fill the views and then may ask the transaction logic for an overdue recount. layoutSubviews
 * places the views and ends by calling setItem again, because the title is cut to the label width
 * and the group depends on the current time. The system variant runs the base steps first and then
 * overwrites title, picture, colour and frames, so its overrides depend on that order.
 */
#include "budget/pay_cue_transaction_cell.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "lists/icon_images.h"

#include "logic/rules/description_methods.h"
#include "logic/rules/formatters.h"
#include "logic/rules/rounding_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "logic/transactions/transaction_methods.h"
#include "store/balance.h"
#include "store/database_provider.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/graphics/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cmath>

namespace ledrix {
namespace {

const platform::Color& payCueOtherLabelColor() {
    static const platform::Color color = platform::Color::rgba(0.196, 0.31, 0.522);
    return color;
}

std::shared_ptr<platform::Label> makePayCueLabel(const platform::Font& font) {
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(font);
    return label;
}

std::string payCueBackgroundImageName(int sectionType) {
    switch (sectionType) {
    case 0:
        return "fonGreen.png";
    case 1:
        return "fonBlue.png";
    case 2:
        return "fonRed.png";
    default:
        return {};
    }
}

std::string payCueTypeName(const Transaction& t) {
    return t.transactionType() ? t.transactionType()->name() : std::string();
}

// The account a system row names: the paying account, else the liability, else the asset.
std::shared_ptr<Balance> payCueSystemAccount(const Transaction& t) {
    // The first account that is set wins; the result is null when the transaction has none of the
    // three, and showSystemItem then keeps the title the base row produced.
    if (t.cashFlow())
        return t.cashFlow();
    if (t.liabilities())
        return t.liabilities();
    return t.assets();
}

} // namespace

// --- PayCueCheckButton -------------------------------------------------------------------------

PayCueCheckButton::PayCueCheckButton(const platform::Rect& frame)
    : platform::Button(frame, platform::ButtonType::Custom) {}

std::string PayCueCheckButton::imageNameForSectionType(int sectionType) {
    switch (sectionType) {
    case 0:
        return "registeredButton.png";
    case 1:
        return "plannedButton.png";
    case 2:
        return "overdueButton.png";
    default:
        return {};
    }
}

// Stores the value even when it has no picture; an unknown type clears the image, whereas the
// row's own setSectionType keeps its old background in that case.
void PayCueCheckButton::setSectionType(int sectionType) {
    sectionType_ = sectionType;
    const std::string name = imageNameForSectionType(sectionType);
    setImage(name.empty() ? nullptr : platform::Image::imageNamed(name),
             platform::ControlStateNormal);
}

void PayCueCheckButton::describe(platform::ViewDescription& description) const {
    platform::Button::describe(description);
    description.states.push_back("sectionType=" + std::to_string(sectionType_));
}

// --- PayCueTransactionTableViewCell -------------------------------------------------------------

PayCueTransactionTableViewCell::PayCueTransactionTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    // The order of adding is the drawing order: fon_ lies at the bottom, the group colour over it
    // and the plate on top. The blue picture matches shownSectionType_ = 1, so the two agree
    // before the first item arrives.
    const auto& back = backgroundView();
    fon_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("cellFon.png"));
    back->addSubview(fon_);
    background_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("fonBlue.png"));
    shownSectionType_ = 1;
    back->addSubview(background_);
    basisView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell.png"));
    back->addSubview(basisView_);
    back->setBackgroundColor(platform::Color::clearColor());

    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    // Laid out over the plate but never shown, as the row has always done.
    basisButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);

    titleLabel_ = makePayCueLabel(platform::Font::boldSystemFontOfSize(17));
    titleLabel_->setTextColor(UIConfiguration::systemBlackColor());
    contentView()->addSubview(titleLabel_);
    sumLabel_ = makePayCueLabel(platform::Font::boldSystemFontOfSize(17));
    contentView()->addSubview(sumLabel_);
    otherLabel_ = makePayCueLabel(platform::Font::boldSystemFontOfSize(13));
    otherLabel_->setTextColor(payCueOtherLabelColor());
    contentView()->addSubview(otherLabel_);

    registerCheckButton_ = std::make_shared<PayCueCheckButton>();
    // The button is a child of the cell itself, not of the content view; setRegisterCheckButton
    // attaches a replacement in the same place.
    addSubview(registerCheckButton_);

    setShowLine(false);
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
}

int PayCueTransactionTableViewCell::sectionTypeForTransaction(const Transaction& t) {
    switch (t.transactionClassType()) {
    case Transaction::kRegistered:
    case Transaction::kImported:
        return 0;
    case Transaction::kAutomatic:
    case Transaction::kTemplate:
        return 1;
    case Transaction::kPlanned:
        // The comparison includes the time of day: a bill planned for 09:00 today is still 1 at
        // 08:59 and becomes 2 just after 09:00. A planned transaction without a date counts as 1.
        return t.date() && *t.date() < platform::Date::now() ? 2 : 1;
    default:
        return -1;
    }
}

// An empty result tells showItem to leave the label's colour alone. Kinds 7 and 8 get none here;
// the system row colours them itself. The ".0" in the fractions matters, since 150 / 255 in
// integers is 0.
std::optional<platform::Color> PayCueTransactionTableViewCell::sumColorForTypeIdentifier(int type) {
    switch (type) {
    case 0:
    case 3:
    case 6:
        return platform::Color::rgba(150.0 / 255, 0, 0);
    case 1:
    case 4:
    case 5:
        return platform::Color::rgba(0, 123.0 / 255, 0);
    case 2:
        return platform::Color::rgba(0, 0, 123.0 / 255);
    default:
        return std::nullopt;
    }
}

// A logic that was set but has since been destroyed is treated like one that was not set, and the
// provider is asked instead. The result can be null, so callers test it.
std::shared_ptr<TransactionLogic> PayCueTransactionTableViewCell::transactionLogic() const {
    if (auto logic = logic_.lock())
        return logic;
    const auto provider = guideDataProvider();
    return provider ? provider->getLogicForType<Transaction>() : nullptr;
}

// Background and button react differently to an unknown type. With 5 on a blue row, the background
// and shownSectionType_ stay at 1, while the button takes 5 and loses its picture.
void PayCueTransactionTableViewCell::setSectionType(int sectionType) {
    const std::string name = payCueBackgroundImageName(sectionType);
    if (!name.empty()) {
        background_->setImage(platform::Image::imageNamed(name));
        shownSectionType_ = sectionType;
    }
    registerCheckButton_->setSectionType(sectionType);
}

void PayCueTransactionTableViewCell::setIndent(bool indent) {
    indent_ = indent;
    setNeedsLayout();
}

// Actions registered on the old button do not move to the new one. The new button gets its item
// and group picture in the layout pass requested at the end, which shows the item again.
void PayCueTransactionTableViewCell::setRegisterCheckButton(
    std::shared_ptr<PayCueCheckButton> button) {
    if (registerCheckButton_ == button)
        return;
    if (registerCheckButton_)
        registerCheckButton_->removeFromSuperview();
    registerCheckButton_ = std::move(button);
    if (registerCheckButton_)
        addSubview(registerCheckButton_);
    setNeedsLayout();
}

void PayCueTransactionTableViewCell::setItem(std::shared_ptr<BaseObject> item) {
    showItem(item);
    // The list screen clears this flag while a payment is being stored, so that redrawing rows
    // does not start a recount in the middle of it.
    if (!recalculateOverdueTransactionsIfNeed_)
        return;
    // The logic keeps the occurrences it already knows (or already recounts for) in a set, so
    // asking on every layout pass costs one look-up and never starts a second recount.
    if (auto t = std::dynamic_pointer_cast<Transaction>(item))
        if (auto logic = transactionLogic())
            logic->recalculateOverdueTransactionsIfNeed(t);
}

void PayCueTransactionTableViewCell::showItem(const std::shared_ptr<BaseObject>& item) {
    // The qualified call is essential: a plain setItem would dispatch to the override, which calls
    // showItem again without end.
    UIBaseTableViewCell::setItem(item);
    const auto logic = transactionLogic();
    // Without a logic the button is hidden. layoutSubviews reads this state to size the button.
    registerCheckButton_->setHidden(!(logic && logic->showRegisteredButton(item)));
    registerCheckButton_->setItem(item);
    auto t = std::dynamic_pointer_cast<Transaction>(item);
    // A null item or one of another class empties the texts and the icon; the group colour stays
    // as it was.
    if (!t) {
        titleLabel_->setText({});
        sumLabel_->setText({});
        otherLabel_->setText({});
        imageButton_->setImage(nullptr);
        return;
    }
    const int sectionType = sectionTypeForTransaction(*t);
    // A class type without a group (-1) keeps the colours already shown.
    if (sectionType >= 0)
        setSectionType(sectionType);
    if (const auto color = sumColorForTypeIdentifier(t->typeIdentifier()))
        sumLabel_->setTextColor(*color);
    // The title is fitted to the label's present width, so the text is right only once the frames
    // are set; layoutSubviews therefore shows the item again afterwards.
    titleLabel_->setText(TransactionMethods::titleStringForWidth(*t, titleLabel_->font(),
                                                                 titleLabel_->frame().size.width));
    imageButton_->setImage(TransactionMethods::transactionImage(*t));
    const std::optional<std::string> symbol =
        t->cashFlow() ? std::optional(t->cashFlow()->currencySymbol()) : std::nullopt;
    sumLabel_->setText(
        RoundingMethods::bankingRoundingString(RoundingMethods::bankingRounding(t->sum()), symbol));
    // Templates show just their type name even if they carry a date, and so do undated
    // transactions.
    if (t->transactionClassType() == Transaction::kTemplate || !t->date())
        otherLabel_->setText(payCueTypeName(*t));
    else
        otherLabel_->setText(Formatters::shared().shortDateTimeString(*t->date()) + " - " +
                             payCueTypeName(*t));
    // Requests a redraw and not a layout: layoutSubviews itself ends in setItem, so a layout
    // request here would make one pass ask for the next.
    setNeedsDisplay();
}

// The width shrinks by twice the shift to keep both margins equal: bounds 320 wide give x = 7 and
// width 306.
platform::Rect PayCueTransactionTableViewCell::rowRect() const {
    platform::Rect r = backgroundView()->bounds();
    if (indent_) {
        r.origin.x += 7;
        r.size.width -= 14;
    }
    return r;
}

void PayCueTransactionTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    // Comes after the base layout so that a picture set there is removed too and does not show
    // behind the row's own layers.
    if (auto image = std::dynamic_pointer_cast<platform::ImageView>(backgroundView()))
        image->setImage(nullptr);
    const platform::Rect r = rowRect();
    background_->setFrame(r);
    fon_->setFrame(r);
    // For an indented row of 320 by 60, r is (7, 0, 306, 60), the plate is (11, 5, 298, 52) and
    // the content is (11, 8, 298, 46).
    const platform::Rect basis{r.origin.x + 4, r.origin.y + 5, r.size.width - 8, r.size.height - 8};
    basisView_->setFrame(basis);
    basisButton_->setFrame(basis);
    const platform::Rect content{r.origin.x + 4, r.origin.y + 8, r.size.width - 8,
                                 r.size.height - 14};
    imageButton_->setFrame(
        {content.origin.x + 3, content.origin.y, content.size.height, content.size.height});
    // The text starts after the icon if there is one: with a content height of 46 the inset is 46
    // + 9 = 55, which is the icon's own offset of 3, its width and a gap of 6. The icon tested is
    // the one left by the last setItem.
    const double inset = imageButton_->image() ? imageButton_->frame().size.width + 9 : 3;
    titleLabel_->setFrame(
        {content.origin.x + inset, content.origin.y, content.size.width - inset, 17});
    const platform::Rect title = titleLabel_->frame();
    sumLabel_->setFrame(
        {title.origin.x, title.maxY(), contentView()->bounds().size.width - inset - 14, 17});
    otherLabel_->setFrame({title.origin.x, sumLabel_->frame().maxY(), title.size.width, 17});
    // The button is a square as high as the row, or has no size when hidden. At height 60 with the
    // background ending at 313, x is 313 - 45 - 10 = 258.
    const double side = registerCheckButton_->isHidden() ? 0 : fon_->frame().size.height;
    registerCheckButton_->setFrame({std::round(background_->frame().maxX() - 0.75 * side - 10),
                                    std::round(fon_->frame().origin.y), std::round(side), side});
    // This is a virtual call, so a system row runs its own setItem here, before its layoutSubviews
    // sets the final frames.
    setItem(item());
}

void PayCueTransactionTableViewCell::describe(platform::ViewDescription& description) const {
    UIBaseTableViewCell::describe(description);
    description.states.push_back("sectionType=" + std::to_string(shownSectionType_));
}

// --- PayCueSystemTransactionTableViewCell -------------------------------------------------------

void PayCueSystemTransactionTableViewCell::setItem(std::shared_ptr<BaseObject> item) {
    // The base fills the row first, including the recount request; showSystemItem then replaces
    // what differs.
    PayCueTransactionTableViewCell::setItem(item);
    showSystemItem(item);
}

void PayCueSystemTransactionTableViewCell::showSystemItem(const std::shared_ptr<BaseObject>& item) {
    auto t = std::dynamic_pointer_cast<Transaction>(item);
    if (!t)
        return;
    std::string title = titleLabel()->text();
    if (const auto account = payCueSystemAccount(*t)) {
        title = account->name();
        const auto provider = guideDataProvider();
        // Without a provider or a picture name, the transaction's own picture from the base row
        // stays.
        if (provider && !account->imageName().empty())
            imageButton()->setImage(provider->getImageByName(account->imageName()));
    }
    // Kind 8 is coloured by sign: below zero dark red, zero and above dark green.
    if (t->typeIdentifier() == 7)
        sumLabel()->setTextColor(platform::Color::rgba(0, 0, 123.0 / 255));
    else if (t->typeIdentifier() == 8)
        sumLabel()->setTextColor(t->sum() < 0 ? platform::Color::rgba(150.0 / 255, 0, 0)
                                              : platform::Color::rgba(0, 123.0 / 255, 0));
    titleLabel()->setText(DescriptionMethods::stringWithDescription(
        title, t->description(), titleLabel()->font(), titleLabel()->frame().size.width));
}

void PayCueSystemTransactionTableViewCell::layoutSubviews() {
    PayCueTransactionTableViewCell::layoutSubviews();
    // Alpha is used because showItem sets the hidden flag again on each setItem, which would undo
    // hiding done here.
    registerCheckButton()->setAlpha(0);
    // Margins are fixed and ignore the indent flag. A 320 by 60 row gives content (12, 8, 296,
    // 46), so with a picture the text starts at 12 + 51 = 63.
    const platform::Rect b = backgroundView()->bounds();
    const platform::Rect r{b.origin.x + 7, b.origin.y + 5, b.size.width - 14, b.size.height - 8};
    const platform::Rect content{r.origin.x + 5, r.origin.y + 3, r.size.width - 10,
                                 r.size.height - 6};
    const double inset = imageButton()->image() ? content.size.height + 5 : 0;
    titleLabel()->setFrame(
        {content.origin.x + inset, content.origin.y, content.size.width - inset, 20});
    const platform::Rect title = titleLabel()->frame();
    sumLabel()->setFrame(
        {title.origin.x, title.maxY(), contentView()->bounds().size.width - inset - 14, 20});
    otherLabel()->setFrame({title.origin.x, sumLabel()->frame().maxY(), title.size.width, 15});
    // The base pass fitted the title to its own label width; the frames have changed since, so the
    // texts are fitted once more.
    setItem(item());
}

} // namespace ledrix
