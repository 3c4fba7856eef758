/*
 * Builds two table cells: a summary of one account with its amounts and bank status, and one
 * register entry with its icon, texts, sum and running balance. In both, setItem stores the item
 * and fills the labels and images, and layoutSubviews then places them from those texts and
 * images, so the item has to be set before a layout can be right. The entry cell also goes back
 * from layout to its title step, because the description is cut to a width that exists only after
 * the frames are set. The account cell measures its own height with numbers that mirror its
 * layout, so the two must change together. Taps leave the cells through optional callbacks that
 * receive the cell itself.
 */
#include "transactions/balance_screen_cells.h"

#include "transactions/balance_table_view_cell.h"

#include "lists/icon_images.h"

#include "ui/check_button.h"
#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/description_methods.h"
#include "logic/rules/rounding_methods.h"
#include "store/balance.h"
#include "store/categories.h"
#include "store/currency.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "store/transaction_type.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <cmath>

namespace ledrix {

namespace {

constexpr double kRegisterFontSize = 14;
// Each amount line takes 17 points plus a gap of 3, which is the 20 that cellHeight adds per extra
// line. Change both together, or the last line runs out of the row.
constexpr double kInfoLineHeight = 17;
// layoutSubviews centres the buttons on the title with a literal 25, half of this size.
constexpr double kInfoStatusButtonSize = 50;

std::shared_ptr<platform::Label> registerLabel(const platform::Font& font,
                                               const platform::Color& color) {
    auto label = std::make_shared<platform::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

// Starts hidden, because setStatusValue decides which of the two status buttons is seen. The owner
// is handed to addAction along with the action.
std::shared_ptr<platform::Button> infoStatusButton(const std::function<void()>& tap,
                                                   const void* owner) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::InfoDark);
    button->setShowsTouchWhenHighlighted(false);
    button->setHidden(true);
    button->addAction([tap](platform::Control&) { tap(); }, platform::ControlEventTouchUpInside,
                      owner);
    return button;
}

std::shared_ptr<platform::Button> warningStatusButton(const std::function<void()>& tap,
                                                      const void* owner) {
    auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
    const auto warning = platform::Image::imageNamed("warning");
    button->setImage(warning, platform::ControlStateNormal);
    button->setImage(warning, platform::ControlStateHighlighted);
    // Insets of 14 on each side leave 22 by 22 points for the picture inside the 50 point button,
    // so the touch area stays larger than the sign.
    button->setImageEdgeInsets({14, 14, 14, 14});
    button->setShowsTouchWhenHighlighted(false);
    button->setHidden(true);
    button->addAction([tap](platform::Control&) { tap(); }, platform::ControlEventTouchUpInside,
                      owner);
    return button;
}

// Shared by setItem and cellHeight, so that the measured text is the text shown. An account "Cash"
// described as "Wallet" gives "Cash (Wallet)", and one with no description gives just "Cash".
std::string infoCellAccountTitle(const Balance& account) {
    if (account.description().empty())
        return account.name();
    return account.name() + " (" + account.description() + ")";
}

// The picture of an entry: its category's icon, else its type's.
std::shared_ptr<platform::Image> transactionImageOf(const Transaction& transaction) {
    // A category whose icon can't be found falls through to the type as well, not just an entry
    // with no category. The result can still be null, and the layout then gives the icon no room.
    if (const auto& category = transaction.category())
        if (auto image = iconImageForName(category->imageName()))
            return image;
    if (const auto& type = transaction.transactionType())
        return iconImageForName(type->imageName());
    return nullptr;
}

} // namespace

platform::Color registerGreenColor() {
    return platform::Color::rgba255(0, 123, 0);
}

platform::Color registerSlateBlueColor() {
    return platform::Color::rgba255(50, 79, 133);
}

// --- BalanceInfoTableViewCell --------------------------------------------------------------------

BalanceInfoTableViewCell::BalanceInfoTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    imageButton_ = std::make_shared<UIImageButton>(platform::Rect{3, 7, 47, 47});
    imageButton_->setShowBackground(false);
    // The picture is decoration here, so it takes no touches of its own.
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    const auto bold = platform::Font::boldSystemFontOfSize(15);
    const auto black = UIConfiguration::systemBlackColor();
    titleLabel_ = registerLabel(bold, black);
    sumLabel_ = registerLabel(bold, black);
    clearedSumLabel_ = registerLabel(bold, black);
    avalibleLabel_ = registerLabel(bold, black);
    // This line applies to credit cards alone. It is shown and hidden through alpha, which setItem
    // resets for every item because cells are reused.
    avalibleLabel_->setAlpha(0);
    for (const auto& label : {titleLabel_, sumLabel_, clearedSumLabel_, avalibleLabel_})
        contentView()->addSubview(label);
    // The action holds a plain this. No shared pointer to the cell exists yet during construction,
    // and a strong one kept in the button would make the cell own itself through its own subview.
    ofxInfoButton_ = infoStatusButton([this] { ofxButtonTap(); }, this);
    ofxWarningButton_ = warningStatusButton([this] { ofxButtonTap(); }, this);
    contentView()->addSubview(ofxInfoButton_);
    contentView()->addSubview(ofxWarningButton_);
}

// Gives null both for an empty cell and for an item that isn't an account, and the callers treat
// the two alike.
std::shared_ptr<Balance> BalanceInfoTableViewCell::account() const {
    return std::dynamic_pointer_cast<Balance>(item());
}

// Refills every part that depends on the account, since a reused cell still shows the previous
// one. The base call comes first because account() reads the item it stores, and setLine and
// checkStatus go through account() in turn.
void BalanceInfoTableViewCell::setItem(std::shared_ptr<BaseObject> item) {
    UIBaseTableViewCell::setItem(std::move(item));
    const auto balance = account();
    avalibleLabel_->setAlpha(0);
    if (!balance) {
        imageButton_->setImage(nullptr);
        titleLabel_->setText("");
        sumLabel_->setText("");
        clearedSumLabel_->setText("");
        setStatusValue(0);
        return;
    }
    imageButton_->setImage(iconImageForName(balance->imageName()));
    titleLabel_->setText(infoCellAccountTitle(*balance));
    clearedSumLabel_->setHidden(!balance->useReconcile());
    const auto symbol = balance->currencySymbol();
    if (balance->balanceType() == Balance::kCreditCard) {
        avalibleLabel_->setAlpha(1);
        // What is left of the limit: a limit of 1000 with a sum of 250 shows 750, and with a sum
        // of 1200 it shows -200 in the negative colour.
        setLimit(balance->limit() - balance->sum(), symbol);
        setDept(balance->sum(), symbol);
    } else {
        setSum(balance->sum(), symbol);
    }
    setClearedSum(balance->clearedSum, symbol);
    checkStatus();
    setNeedsLayout();
}

// Writes one "title: amount" line. While the account's sum has not been calculated it shows "-" in
// black, so that a stale or zero amount isn't taken for the real one. With no account in the cell
// the amount counts as known.
void BalanceInfoTableViewCell::setLine(platform::Label& label, const char* key, double sum,
                                       const std::string& symbol, bool redWhenNegative) {
    const auto balance = account();
    const bool known = !balance || balance->calculateSum;
    label.setText(localizedString(key) + ": " +
                  (known ? RoundingMethods::bankingRoundingString(sum, symbol) : std::string("-")));
    // The sign is tested after rounding, so a tiny negative remainder that rounds to zero stays
    // black instead of showing a red zero.
    const bool red = known && redWhenNegative && RoundingMethods::bankingRounding(sum) < 0;
    label.setTextColor(red ? balanceNegativeColor() : UIConfiguration::systemBlackColor());
}

void BalanceInfoTableViewCell::setSum(double sum, const std::string& symbol) {
    const auto balance = account();
    setLine(*sumLabel_, "BalancePageTitle", sum, symbol,
            !balance || balance->balanceType() != Balance::kCreditCard);
}

// Writes to the same label as setSum under a different title, so the later of the two calls wins;
// setItem makes one or the other. For a credit card the amount stays black even when negative.
void BalanceInfoTableViewCell::setDept(double sum, const std::string& symbol) {
    const auto balance = account();
    setLine(*sumLabel_, "CreditCardSumCellTitle", sum, symbol,
            !balance || balance->balanceType() != Balance::kCreditCard);
}

void BalanceInfoTableViewCell::setClearedSum(double sum, const std::string& symbol) {
    const auto balance = account();
    setLine(*clearedSumLabel_, "IsClearedCellTitle", sum, symbol,
            !balance || balance->balanceType() != Balance::kCreditCard);
}

// Unlike the other lines, this one turns red below zero for a credit card too, which marks an
// exceeded limit.
void BalanceInfoTableViewCell::setLimit(double sum, const std::string& symbol) {
    setLine(*avalibleLabel_, "AvailableBalanceCellTitle", sum, symbol, true);
}

// Shows the status that the call returns, and lets the completion replace it later. It needs a
// cell owned by a shared pointer, because of sharedFromThis, so it can't be called from the
// constructor.
void BalanceInfoTableViewCell::checkStatus() {
    const auto balance = account();
    if (!balance) {
        setStatusValue(0);
        return;
    }
    const std::weak_ptr<BalanceInfoTableViewCell> weakSelf =
        std::static_pointer_cast<BalanceInfoTableViewCell>(sharedFromThis());
    const std::weak_ptr<Balance> shown = balance;
    setStatusValue(balance->statusWithCompletion([weakSelf, shown](std::int32_t status) {
        const auto cell = weakSelf.lock();
        // By the time the answer comes the cell may be gone or reused for another account.
        // Comparing the accounts keeps one account's status off another's row.
        if (cell && cell->account() == shown.lock())
            cell->setStatusValue(status);
    }));
}

// Status is a set of bits, and at most one button shows. Any of 0x02, 0x08 and 0x10 gives the
// warning, even when other bits are set: 0x06 is a warning, 0x05 is info, and 0 hides both.
void BalanceInfoTableViewCell::setStatusValue(std::int32_t status) {
    const bool warning = (status & (0x02 | 0x08 | 0x10)) != 0;
    const bool info = status != 0 && !warning;
    ofxWarningButton_->setHidden(!warning);
    ofxInfoButton_->setHidden(!info);
}

// Both status buttons end here. Without a callback the tap does nothing.
void BalanceInfoTableViewCell::ofxButtonTap() {
    if (actionOfx_)
        actionOfx_(*this);
}

// The two buttons get the same frame in layoutSubviews, so the info button's frame also holds for
// the warning. It is in the content view's coordinates and is meaningful only after a layout.
platform::Rect BalanceInfoTableViewCell::rectOfxButton() const {
    return ofxInfoButton_->frame();
}

double BalanceInfoTableViewCell::cellHeight(double width) const {
    const auto balance = account();
    const bool picture = balance && iconImageForName(balance->imageName()) != nullptr;
    // Measures a little narrower than the label will be, so a title near the limit gets a line too
    // many rather than too few. With a picture and a width of 320 this is 238, while
    // layoutSubviews gives the label 251 when the content view is just as wide.
    const double textWidth = width - (picture ? 60 : 5) - 22;
    const auto title = balance ? infoCellAccountTitle(*balance) : std::string();
    const auto size =
        platform::sizeWithFont(title, platform::Font::boldSystemFontOfSize(15),
                               platform::Size{textWidth, 1000}, platform::LineBreakMode::WordWrap);
    // The 38 covers 10 above the title, the gap of 3, the sum line of 17 and 8 below. A one-line
    // title of 18 on a credit card with reconciling gives 18 + 38 + 20 + 20 = 96, and the last
    // line then ends at 88.
    double height = std::ceil(size.height) + 38;
    if (balance && balance->balanceType() == Balance::kCreditCard)
        height += 20;
    if (balance && balance->useReconcile())
        height += 20;
    return height;
}

void BalanceInfoTableViewCell::layoutSubviews() {
    // The base layout has to run first. The insets below are taken from the frames as they stand,
    // so without fresh frames each pass would narrow the views by another 14 points.
    UIBaseTableViewCell::layoutSubviews();
    for (const auto& background : {backgroundView(), selectedBackgroundView()})
        if (background) {
            auto frame = background->frame();
            background->setFrame({frame.origin.x + 7, frame.origin.y + 4, frame.size.width - 14,
                                  frame.size.height - 4});
        }
    auto contentFrame = contentView()->frame();
    contentView()->setFrame({contentFrame.origin.x + 7, contentFrame.origin.y,
                             contentFrame.size.width - 14, contentFrame.size.height});
    const double contentWidth = contentView()->bounds().size.width;
    const bool picture = imageButton_->image() != nullptr;
    imageButton_->setFrame({3, 7, 47, 47});
    imageButton_->setHidden(!picture);
    const double x = picture ? imageButton_->frame().maxX() + 3 : 5;
    const double width = contentWidth - x - 2;
    const auto font = platform::Font::boldSystemFontOfSize(15);
    const auto oneLine = platform::sizeWithFont(titleLabel_->text(), font);
    double titleHeight = 18;
    titleLabel_->setNumberOfLines(1);
    // The title wraps when it is too wide or taller than a line. The lines below hang from its
    // bottom edge, so a taller title pushes them all down.
    if (oneLine.width > width || oneLine.height > 18) {
        const auto wrapped =
            platform::sizeWithFont(titleLabel_->text(), font, platform::Size{width, 1000},
                                   platform::LineBreakMode::WordWrap);
        titleHeight = std::max(18.0, std::ceil(wrapped.height));
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    }
    titleLabel_->setFrame({x, 10, width, titleHeight});
    const double lineWidth = contentWidth - x - 2;
    sumLabel_->setFrame({x, titleLabel_->frame().maxY() + 3, lineWidth, kInfoLineHeight});
    clearedSumLabel_->setFrame({x, sumLabel_->frame().maxY() + 3, lineWidth, kInfoLineHeight});
    // When reconciling is off, the available line moves up into the place of the hidden cleared
    // line, which matches cellHeight leaving out its 20 points.
    const double availableTop = (clearedSumLabel_->isHidden() ? sumLabel_->frame().maxY()
                                                              : clearedSumLabel_->frame().maxY()) +
                                3;
    avalibleLabel_->setFrame({x, availableTop, lineWidth, kInfoLineHeight});
    const double buttonX =
        std::round(contentView()->bounds().size.width - kInfoStatusButtonSize) + 2;
    const double titleCentre = titleLabel_->frame().origin.y + titleLabel_->frame().size.height / 2;
    const platform::Rect buttonFrame{buttonX, titleCentre - 25, kInfoStatusButtonSize,
                                     kInfoStatusButtonSize};
    ofxInfoButton_->setFrame(buttonFrame);
    ofxWarningButton_->setFrame(buttonFrame);
    // Asks again on each layout, so a status that changed after setItem is picked up without
    // setting the item anew.
    checkStatus();
}

// --- BalanceTransactionTableViewCell -------------------------------------------------------------

BalanceTransactionTableViewCell::BalanceTransactionTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    setShowLine(false);
    setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    auto background = std::make_shared<platform::View>();
    background->setBackgroundColor(platform::Color::clearColor());
    // Three images are stacked from back to front in the order they are added, and layoutSubviews
    // sizes them by hand to the background's bounds.
    fon_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("cellFon.png"));
    background_ =
        std::make_shared<platform::ImageView>(platform::Image::imageNamed("fonGreen.png"));
    basisView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("cell.png"));
    background->addSubview(fon_);
    background->addSubview(background_);
    background->addSubview(basisView_);
    setBackgroundView(background);

    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    imageButton_->setText(localizedString("SelectMenuItem"));
    imageButton_->addAction([this](platform::Control&) { categoryTap(); },
                            platform::ControlEventTouchUpInside, this);
    contentView()->addSubview(imageButton_);

    const auto black = UIConfiguration::systemBlackColor();
    titleLabel_ = registerLabel(platform::Font::boldSystemFontOfSize(kRegisterFontSize), black);
    descriptionLabel_ = registerLabel(platform::Font::systemFontOfSize(kRegisterFontSize), black);
    sumLabel_ = registerLabel(platform::Font::boldSystemFontOfSize(kRegisterFontSize), black);
    sumLabel_->setTextAlignment(platform::TextAlignment::Right);
    dateLabel_ = registerLabel(platform::Font::boldSystemFontOfSize(13), registerSlateBlueColor());
    balanceLabel_ = registerLabel(platform::Font::systemFontOfSize(kRegisterFontSize), black);
    balanceLabel_->setText(localizedString("BalancePageTitle"));
    sumBalanceLabel_ =
        registerLabel(platform::Font::boldSystemFontOfSize(kRegisterFontSize), black);
    sumBalanceLabel_->setTextAlignment(platform::TextAlignment::Right);
    for (const auto& label :
         {titleLabel_, descriptionLabel_, sumLabel_, dateLabel_, balanceLabel_, sumBalanceLabel_})
        contentView()->addSubview(label);
    isClearButton_ = UICheckButton::make();
    contentView()->addSubview(isClearButton_);

    dateFormatter_.setDateStyle(platform::DateFormatterStyle::shortStyle);
    dateFormatter_.setTimeStyle(platform::DateFormatterStyle::noStyle);
}

std::shared_ptr<Transaction> BalanceTransactionTableViewCell::transaction() const {
    return std::dynamic_pointer_cast<Transaction>(item());
}

// Fills the cell for one entry as seen from one account. The item, the account and the tap mode
// are stored before setTitleTransaction runs, because it reads all three to choose the texts, the
// icon and the colour of the sum.
void BalanceTransactionTableViewCell::setItem(std::shared_ptr<Transaction> transaction,
                                              std::shared_ptr<Balance> account,
                                              bool enableCategoryTap,
                                              std::optional<double> runningBalance) {
    UIBaseTableViewCell::setItem(transaction);
    currentBalance_ = std::move(account);
    categoryTapEnabled_ = enableCategoryTap;
    imageButton_->setUserInteractionEnabled(enableCategoryTap);
    if (!transaction)
        return;
    setTitleTransaction();
    // The currency follows the account whose register is shown, then the entry's own account. With
    // neither, the sum is written without a symbol.
    const auto symbolAccount = currentBalance_ ? currentBalance_ : transaction->cashFlow();
    const std::string symbol = symbolAccount ? symbolAccount->currencySymbol() : std::string();
    sumLabel_->setText(RoundingMethods::bankingRoundingString(
        transaction->sumShowBalance(currentBalance_), symbol));
    // For a template the date line carries the name of its type instead of a date.
    if (transaction->transactionClassType() == Transaction::kTemplate)
        dateLabel_->setText(transaction->transactionType() ? transaction->transactionType()->name()
                                                           : std::string());
    else
        dateLabel_->setText(transaction->date()
                                ? dateFormatter_.stringFromDate(*transaction->date())
                                : std::string());
    const auto identifier = transaction->typeIdentifier();
    const bool systemType = identifier == 7 || identifier == 8;
    isClearButton_->setChecked(transaction->isCleared());
    // The cleared mark is offered only in a register of an account that uses reconciling, outside
    // category choosing, and not for types 7 and 8.
    isClearButton_->setHidden(systemType || enableCategoryTap || !currentBalance_ ||
                              !currentBalance_->useReconcile());
    isClearButton_->setItem(transaction);
    // An absent running balance reads "-", while a balance of zero is still printed as an amount,
    // since the test is on presence and not on value.
    sumBalanceLabel_->setText(runningBalance
                                  ? RoundingMethods::bankingRoundingString(*runningBalance, symbol)
                                  : std::string("-"));
    setNeedsLayout();
}

// Runs from setItem and again at the end of layoutSubviews. It sets everything from the stored
// entry and mode, so repeating it is harmless, and the second run is the one that knows the width
// of the description label.
void BalanceTransactionTableViewCell::setTitleTransaction() {
    const auto entry = transaction();
    if (!entry)
        return;
    const auto title = entry->titleStringForBalance();
    titleLabel_->setText(title);
    titleLabel_->setHidden(title.empty());
    const auto description = entry->descriptionStringForTitle();
    if (!categoryTapEnabled_ && !title.empty()) {
        const double width = descriptionLabel_->frame().size.width;
        // A new cell has a width of 0 until its first layout, so the description stays empty here
        // and is filled in by the run after the frames are set.
        descriptionLabel_->setText(description.empty() || width <= 0
                                       ? std::string()
                                       : DescriptionMethods::stringWithDescription(
                                             "", description, descriptionLabel_->font(), width));
    } else {
        descriptionLabel_->setText(description);
    }
    descriptionLabel_->setNumberOfLines(categoryTapEnabled_ ? 2 : 1);
    balanceLabel_->setHidden(categoryTapEnabled_);
    sumBalanceLabel_->setHidden(categoryTapEnabled_);

    const auto identifier = entry->typeIdentifier();
    if (categoryTapEnabled_) {
        const auto& category = entry->category();
        auto image = category ? iconImageForName(category->imageName()) : nullptr;
        imageButton_->setDrawQuestion(!image);
        // With no category icon a placeholder takes its place and the button draws a question
        // mark. A null image would make layoutSubviews drop the icon's room and move the texts
        // left.
        imageButton_->setImage(image ? image : platform::Image::imageNamed("empty"));
        // Types 2, 7 and 8 show no category button in this mode, so the texts start where the icon
        // would have been.
        imageButton_->setHidden(identifier == 2 || identifier == 7 || identifier == 8);
    } else {
        imageButton_->setDrawQuestion(false);
        imageButton_->setImage(transactionImageOf(*entry));
        imageButton_->setHidden(false);
    }

    switch (identifier) {
    case 1:
    case 4:
    case 5:
        sumLabel_->setTextColor(registerGreenColor());
        break;
    case 0:
    case 3:
    case 6:
        sumLabel_->setTextColor(balanceNegativeColor());
        break;
    case 2:
        // For type 2 the colour depends on the side: the negative colour in the register of the
        // entry's first account, green in that of the second. Accounts are compared by primary
        // key, so a different object for the same account still matches.
        if (currentBalance_ && entry->cashFlow() &&
            entry->cashFlow()->primaryKey() == currentBalance_->primaryKey())
            sumLabel_->setTextColor(balanceNegativeColor());
        else if (currentBalance_ && entry->secondCashFlow() &&
                 entry->secondCashFlow()->primaryKey() == currentBalance_->primaryKey())
            sumLabel_->setTextColor(registerGreenColor());
        break;
    case 7:
        sumLabel_->setTextColor(registerSlateBlueColor());
        break;
    case 8:
        // Type 8 goes by the sign of the entry's own sum, and zero counts as green.
        sumLabel_->setTextColor(entry->sum() >= 0 ? registerGreenColor() : balanceNegativeColor());
        break;
    default:
        break;
    }
}

void BalanceTransactionTableViewCell::categoryTap() {
    if (selectorCategory_)
        selectorCategory_(*this);
}

// Places the parts from left to right, each from the frame of the one before, so the order of the
// steps matters. The texts and the icon must already be there from setItem, since the title's
// width and the icon's room are measured from them.
void BalanceTransactionTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const auto& background = backgroundView();
    const auto bounds = background ? background->bounds() : this->bounds();
    // The plain view from the constructor doesn't match this cast. It matters only if an image
    // view has become the background, whose picture would otherwise show along with the cell's own
    // layers.
    if (const auto image = std::dynamic_pointer_cast<platform::ImageView>(background))
        image->setImage(nullptr);
    fon_->setFrame(bounds);
    background_->setFrame(bounds);
    basisView_->setFrame(
        {bounds.origin.x + 4, bounds.origin.y + 5, bounds.size.width - 8, bounds.size.height - 8});
    // The content rectangle: the background moved 5 down and 8 less high, inset 4 and 3.
    const platform::Rect content{bounds.origin.x + 4, bounds.origin.y + 5 + 3,
                                 bounds.size.width - 8, bounds.size.height - 8 - 6};
    isClearButton_->setButtonIndentX(6);
    isClearButton_->setButtonIndentY((bounds.size.height - 37) / 2);
    if (isClearButton_->isHidden())
        isClearButton_->setFrame({content.origin.x, bounds.origin.y, 0, 0});
    else
        isClearButton_->setFrame({0, bounds.origin.y, 50, bounds.size.height});
    // A visible check button is 50 wide and the icon overlaps it by 5, so the icon starts at 45. A
    // hidden one has no width at x 4, and the icon starts at 9.
    const double iconX = isClearButton_->frame().maxX() + (isClearButton_->isHidden() ? 5 : -5);
    const double iconY = std::round(content.origin.y + (content.size.height - 48) / 2);
    imageButton_->setFrame({iconX, iconY, 48, 48});
    const bool hasImage = imageButton_->image() != nullptr && !imageButton_->isHidden();
    const double gap = hasImage ? 5 : 0;
    const double titleX =
        hasImage ? imageButton_->frame().maxX() + 5 : imageButton_->frame().origin.x;
    // The width left for title and description together. With bounds 320 wide, no check button and
    // an icon at 9, it is 312 - 9 - 48 - 5 = 250, starting at 62.
    const double room =
        content.size.width - imageButton_->frame().origin.x - (hasImage ? 48 : 0) - gap;
    const double titleWidth = std::min(
        room, std::ceil(platform::sizeWithFont(titleLabel_->text(), titleLabel_->font()).width));
    titleLabel_->setFrame({titleX, content.origin.y, titleWidth, 16});
    // While a category is chosen the description sits under the title, or takes both lines, 32
    // points, when there is no title. Either way it ends at the same height, so the date line
    // doesn't move.
    if (categoryTapEnabled_) {
        if (titleLabel_->isHidden())
            descriptionLabel_->setFrame({titleX, content.origin.y, room - 10, 32});
        else
            descriptionLabel_->setFrame({titleX, titleLabel_->frame().maxY(), room - 10, 16});
    } else {
        // Otherwise the description follows the title on the same line and gets what the title
        // leaves. A title that fills the room leaves it 0.
        descriptionLabel_->setFrame(
            {titleLabel_->frame().maxX(), content.origin.y, std::max(0.0, room - titleWidth), 16});
    }
    // The date and the sum, and below them the balance title and its amount, share two equal
    // columns. With a content width of 320 and titleX 62 each is (320 - 62 - 4) / 2 = 127 wide.
    const double columnWidth = std::round((contentView()->bounds().size.width - titleX - 4) / 2);
    const double dateY =
        categoryTapEnabled_ ? descriptionLabel_->frame().maxY() : titleLabel_->frame().maxY() + 3;
    dateLabel_->setFrame({titleX, dateY, columnWidth, 18});
    sumLabel_->setFrame({dateLabel_->frame().maxX(), dateY + 2, columnWidth, 15});
    balanceLabel_->setFrame({titleX, sumLabel_->frame().maxY(), columnWidth, 15});
    sumBalanceLabel_->setFrame(
        {balanceLabel_->frame().maxX(), sumLabel_->frame().maxY(), columnWidth, 15});
    // This has to come last: the description is shortened to the frame set above, and an earlier
    // call would use the width of the previous layout.
    setTitleTransaction();
}

} // namespace ledrix
