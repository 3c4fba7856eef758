/*
 * Builds the currency row: flag, code, name and the value of one unit in the base currency.
 * setCurrency fills the subviews and asks for a layout, and layoutSubviews then places them
 * according to what was filled in, so a missing flag or name gives its space to the rest. The rate
 * line is composed by rateText, which needs no cell and can be used alone. Text colours depend
 * only on the selection state and are set apart from the content.
 */
#include "lists/currency_table_view_cell.h"

#include "ui/image_button.h"
#include "ui/ui_configuration.h"

#include "logic/rules/rounding_methods.h"
#include "store/currency.h"
#include "store/open_data_store.h"

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"
#include "platform/uikit/label.h"

#include <algorithm>
#include <charconv>

namespace ledrix {
namespace {

constexpr double kCurrencyFlagWidth = 40;
constexpr double kCurrencyFlagHeight = 30;
constexpr double kCurrencyFlagX = 5;
constexpr double kCurrencyRowFontSize = 15;

platform::Color currencyRateTextColor() {
    return platform::Color::rgba255(231, 70, 22, 1);
}

// Formats with a point as decimal separator whatever the locale. A number that does not fit into
// the 64 characters gives "0" instead of a cut-off text.
std::string currencyRowFixed(double value, int digits) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

// Whether the text holds a letter of a right-to-left script (Hebrew, Arabic and their forms).
bool hasRightToLeftLetter(const std::string& text) {
    // Decodes UTF-8 by hand: the lead byte gives the length and the top bits, and each following
    // byte adds six bits. The Arabic letter "د" is D8 AF, so 0x18 shifted by six, plus 0x2F, gives
    // 0x062F, which lies in the first range.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        char32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4, code = lead & 0x07;
        else if (lead >= 0xE0)
            length = 3, code = lead & 0x0F;
        else if (lead >= 0xC0)
            length = 2, code = lead & 0x1F;
        // The second condition stops at the end of the text, so a sequence cut short is not read
        // past its end.
        for (std::size_t next = 1; next < length && at + next < text.size(); ++next)
            code = (code << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3F);
        if ((code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFDFF) ||
            (code >= 0xFE70 && code <= 0xFEFF))
            return true;
        at += length;
    }
    return false;
}

// A right-to-left symbol ("د.إ") between left-to-right marks, so the line keeps reading from the
// left and the symbol keeps its place in it.
std::string isolatedCurrencySymbol(const std::string& symbol) {
    // U+200E is invisible but counts as a left-to-right letter. Without it, the digits and signs
    // next to an Arabic symbol could be drawn on its other side.
    return hasRightToLeftLetter(symbol) ? "\u200E" + symbol + "\u200E" : symbol;
}

std::shared_ptr<platform::Label> makeCurrencyRowLabel(const platform::Font& font) {
    auto label = std::make_shared<platform::Label>();
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(font);
    return label;
}

} // namespace

CurrencyTableViewCell::CurrencyTableViewCell(std::string reuseIdentifier)
    : UIBaseTableViewCell(std::move(reuseIdentifier)) {
    imageButton_ = std::make_shared<UIImageButton>();
    imageButton_->setShowBackground(false);
    imageButton_->setResizeImage(true);
    // The flag is only a picture here; with touches off, a tap on it selects the row.
    imageButton_->setUserInteractionEnabled(false);
    contentView()->addSubview(imageButton_);
    keyLabel_ = makeCurrencyRowLabel(platform::Font::boldSystemFontOfSize(kCurrencyRowFontSize));
    nameLabel_ = makeCurrencyRowLabel(platform::Font::systemFontOfSize(kCurrencyRowFontSize));
    symbolLabel_ = makeCurrencyRowLabel(platform::Font::systemFontOfSize(kCurrencyRowFontSize));
    symbolLabel_->setTextAlignment(platform::TextAlignment::Right);
    contentView()->addSubview(keyLabel_);
    contentView()->addSubview(nameLabel_);
    contentView()->addSubview(symbolLabel_);
    applyTextColors(false);
}

std::string CurrencyTableViewCell::rateText(const Currency& currency,
                                            const Currency* baseCurrency) {
    // Without a base there is nothing to compare with, so the line stays empty.
    if (!baseCurrency)
        return "";
    // The stored rate is turned round before rounding: 0.77 gives 1.298701..., shown as 1.2987.
    // The division relies on Currency::rate not returning zero.
    const double value = RoundingMethods::bankingCurrencyRounding(1.0 / currency.rate());
    // Each symbol is fenced in, so a right-to-left one ("د.إ") keeps its place in the line.
    return "1 " + isolatedCurrencySymbol(currency.symbol()) + " = " + currencyRowFixed(value, 4) +
           " " + isolatedCurrencySymbol(baseCurrency->symbol());
}

void CurrencyTableViewCell::setCurrency(std::shared_ptr<Currency> currency) {
    currency_ = std::move(currency);
    // Clears every subview, since a reused cell would otherwise go on showing its previous
    // currency.
    if (!currency_) {
        imageButton_->setImage(nullptr);
        keyLabel_->setText("");
        nameLabel_->setText("");
        symbolLabel_->setText("");
        setNeedsLayout();
        return;
    }
    imageButton_->setImage(currency_->image());
    keyLabel_->setText(currency_->isDefault() ? "\u00BB " + currency_->key() : currency_->key());
    nameLabel_->setText(currency_->name());
    // The base is looked up on each call, so a row filled again after a change of base shows its
    // value against the new one.
    std::shared_ptr<Currency> base;
    if (auto store = openDataStore())
        base = store->defaultCurrency();
    symbolLabel_->setText(rateText(*currency_, base.get()));
    setNeedsLayout();
}

// Called once from the constructor, so the labels have their colours before the first selection
// change.
void CurrencyTableViewCell::applyTextColors(bool selected) {
    if (selected) {
        const platform::Color color = UIConfiguration::systemWhiteColor();
        keyLabel_->setTextColor(color);
        nameLabel_->setTextColor(color);
        symbolLabel_->setTextColor(color);
        return;
    }
    keyLabel_->setTextColor(UIConfiguration::modalDarkBraunColor());
    nameLabel_->setTextColor(UIConfiguration::systemBraunColor());
    symbolLabel_->setTextColor(currencyRateTextColor());
}

void CurrencyTableViewCell::setSelected(bool selected, bool animated) {
    UIBaseTableViewCell::setSelected(selected, animated);
    applyTextColors(selected);
}

void CurrencyTableViewCell::layoutSubviews() {
    UIBaseTableViewCell::layoutSubviews();
    const platform::Size content = contentView()->bounds().size;
    const bool hasFlag = imageButton_->image() != nullptr;
    imageButton_->setHidden(!hasFlag);
    imageButton_->setFrame({kCurrencyFlagX, (content.height - kCurrencyFlagHeight) / 2,
                            kCurrencyFlagWidth, kCurrencyFlagHeight});
    // With a flag the text starts at 50, just right of the picture, which ends at 45; without one
    // it starts at 5. Both widths leave 5 free at the right edge.
    const double x = hasFlag ? 50 : 5;
    double width = content.width - (hasFlag ? 55 : 10);
    // The labels end before the accessory button where one is shown.
    if (accessoryButtonShow() && accessoryContainer()) {
        // Converts the container's position into the content view's coordinates. With a container
        // at 260, a content view at 0 and a flag, the button side starts at 270, so the labels get
        // 270 - 6 - 50 = 214 and end at 264.
        const double accessoryX =
            accessoryContainer()->frame().origin.x + 10 - contentView()->frame().origin.x;
        width = std::min(width, accessoryX - 6 - x);
    }
    const bool hasName = !nameLabel_->text().empty();
    // Without a name the upper line takes the full height, which centres the code and the rate in
    // the row.
    const double upper = hasName ? content.height / 2 : content.height;
    keyLabel_->setFrame({x, 0, width, upper});
    // Shares the code's frame: the code is drawn from the left and the rate, aligned right, from
    // the other end.
    symbolLabel_->setFrame({x, 0, width, upper});
    nameLabel_->setHidden(!hasName);
    nameLabel_->setFrame({x, upper, width, content.height - upper});
}

} // namespace ledrix
