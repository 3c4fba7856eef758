/*
 * Keeps a currency's code, primary key and picture in step, turns the stored rate into a usable
 * divisor and moves the fields through a coder. setKey is where the code, the primary key and the
 * picture change together, so copy and initWithCoder both go through it. The rate is stored as
 * given and checked only when read: rate() puts 1 in place of an unusable one, and the title
 * builds on that. The picture is looked up at the first image() call and kept until the code is
 * set again.
 */
#include "store/currency.h"

#include "store/open_data_store.h"
#include "store/record_keys.h"

#include "platform/graphics/image.h"

#include <charconv>
#include <cmath>

namespace ledrix {
namespace {

std::string fixed(double value, int digits) {
    char buffer[64];
    // A value too long for the buffer gives "0" instead of cut-off digits: 1e300 with 4 decimals
    // needs over 300 characters, so to_chars reports an error.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

} // namespace

Currency::Currency() = default;

bool Currency::isUsableRate(double rate) {
    return std::isfinite(rate) && rate > 0;
}

double Currency::usableRateOf(const std::shared_ptr<Currency>& currency) {
    return currency ? currency->rate() : 1.0;
}

double Currency::rate() const {
    return isUsableRate(rate_) ? rate_ : 1.0;
}

void Currency::setKey(std::string code) {
    key_ = std::move(code);
    setPrimaryKey(key_);
    image_.reset();
    imageLoaded_ = false;
}

std::shared_ptr<platform::Image> Currency::image() const {
    if (!imageLoaded_) {
        // Set before the lookup, so a code without a picture is looked up once and not at every
        // call; setKey clears it.
        imageLoaded_ = true;
        // The code may come from a received archive: only a plain code names a resource.
        if (!key_.empty() && isPathSafeKey(key_)) {
            image_ = platform::Image::imageNamed(key_);
        }
    }
    return image_;
}

std::string Currency::titleString() const {
    std::string defaultSymbol = symbol_;
    if (auto store = openDataStore()) {
        if (auto defaultCurrency = store->defaultCurrency()) {
            defaultSymbol = defaultCurrency->symbol();
        }
    }
    std::string rateText = "1 " + symbol_ + " = " + fixed(1.0 / rate(), 4) + " " + defaultSymbol;
    return std::string(isDefault_ ? "\u00BB " : "") + key_ + " (" + rateText + ")";
}

std::shared_ptr<Currency> Currency::copy() const {
    auto copied = std::make_shared<Currency>();
    // Goes first: setKey drops the picture, so the one already loaded can be handed over only
    // afterwards.
    copied->setKey(key_);
    copied->name_ = name_;
    copied->symbol_ = symbol_;
    copied->image_ = image_;
    copied->imageLoaded_ = imageLoaded_;
    return copied;
}

void Currency::encodeWithCoder(platform::Coder& coder) const {
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(key_, "key");
    coder.encodeObject(name_, "name");
    coder.encodeObject(symbol_, "symbol");
    coder.encodeDouble(rate_, "rate");
    coder.encodeBool(isDefault_, "isDefault");
    coder.encodeBool(isFavorite_, "isFavorite");
    coder.encodeBool(isGeneral_, "isGeneral");
}

void Currency::initWithCoder(platform::Coder& coder) {
    BaseObject::initWithCoder(coder);
    setKey(coder.decodeStringForKey("key").value_or(""));
    name_ = coder.decodeStringForKey("name").value_or("");
    symbol_ = coder.decodeStringForKey("symbol").value_or("");
    // A damaged or hostile peer's rate is kept but never used as a divisor (see rate()).
    rate_ = coder.decodeDoubleForKey("rate");
    isDefault_ = coder.decodeBoolForKey("isDefault");
    isFavorite_ = coder.decodeBoolForKey("isFavorite");
    isGeneral_ = coder.decodeBoolForKey("isGeneral");
}

} // namespace ledrix
