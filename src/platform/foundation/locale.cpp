/*
 * Answers locale questions from ICU's data and keeps the process-wide current locale and language
 * list. Identifiers from callers and the environment pass through normalisedIdentifier before ICU
 * sees them, and a Locale keeps both the ICU object and the name ICU gives back. The two device
 * settings share one mutex-guarded singleton: the current locale is filled from the environment on
 * first use and kept, while languages taken from the environment are worked out anew on each call.
 * Where ICU reports a failure, the lookups give an empty text, an empty list or nullopt.
 */
#include "platform/foundation/locale.h"

#include "platform/foundation/icu_text.h"

#include <unicode/dcfmtsym.h>
#include <unicode/strenum.h>
#include <unicode/ucurr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

using icu_text::toUtf8;
using icu_text::fromUtf8;

namespace {

// "de_DE.UTF-8@euro" -> "de_DE", "en-US" -> "en_US"; ICU keywords ("@currency=CHF") are kept.
std::string normalisedIdentifier(std::string_view identifier) {
    // For "de_DE.UTF-8@euro" the '@' is at 11 and no '=' follows, so keywords stays empty; the
    // text shrinks to "de_DE.UTF-8" and then to "de_DE".
    std::string result(identifier);
    size_t at = result.find('@');
    std::string keywords;
    if (at != std::string::npos) {
        if (result.find('=', at) != std::string::npos)
            keywords = result.substr(at);
        // The '@' part is cut off before the dot and hyphen steps, so those cannot alter a dot or
        // hyphen inside a keyword value.
        result.erase(at);
    }
    if (size_t dot = result.find('.'); dot != std::string::npos)
        result.erase(dot);
    std::replace(result.begin(), result.end(), '-', '_');
    // Compared after the codeset is gone, so "C.UTF-8" becomes "en_US" too.
    if (result == "C" || result == "POSIX")
        result = "en_US";
    return result + keywords;
}

std::string environmentLocaleName() {
    // The first variable with a non-empty value wins; one that is set but empty counts as unset.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    }
    return "en_US";
}

// Device-wide settings: null until first asked or after a reset, then read from the environment.
struct DeviceSettings {
    // Guards both optionals and is not recursive, so a method holding it must not call another one
    // that locks it.
    std::mutex mutex;
    std::optional<Locale> current;
    std::optional<std::vector<std::string>> preferredLanguages;
};

DeviceSettings& deviceSettings() {
    // A function-local static is built on first use, and thread-safely, so code running during
    // static initialisation may ask for a locale.
    static DeviceSettings instance;
    return instance;
}

std::string decimalSymbol(const icu::Locale& locale,
                          icu::DecimalFormatSymbols::ENumberFormatSymbol symbol) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return {};
    return toUtf8(symbols.getSymbol(symbol));
}

// A currency name from ICU, or none when ICU only echoes the code back.
std::optional<std::string> currencyName(std::string_view code, const char* locale,
                                        UCurrNameStyle style) {
    // ISO codes have three letters; anything else is turned away before ICU is asked.
    if (code.size() != 3)
        return std::nullopt;
    icu::UnicodeString isoCode = fromUtf8(code);
    UBool isChoiceFormat = false;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    const UChar* name = ucurr_getName(isoCode.getTerminatedBuffer(), locale, style, &isChoiceFormat,
                                      &length, &status);
    // U_USING_DEFAULT_WARNING is not a failure to U_FAILURE, so without its own test the echoed
    // code would pass as a name.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name)
        return std::nullopt;
    return toUtf8(icu::UnicodeString(name, length));
}

} // namespace

// identifier_ is read from locale_, so locale_ must stay declared first in the class. Taking ICU's
// name rather than the argument makes "en-US" and "en_US" compare equal.
Locale::Locale(std::string_view identifier)
    : locale_(normalisedIdentifier(identifier).c_str()), identifier_(locale_.getName()) {}

Locale Locale::currentLocale() {
    DeviceSettings& settings = deviceSettings();
    std::lock_guard lock(settings.mutex);
    // Later changes to the environment go unnoticed until resetCurrentLocale empties this.
    if (!settings.current)
        settings.current = Locale(environmentLocaleName());
    return *settings.current;
}

void Locale::setCurrentLocale(const Locale& locale) {
    DeviceSettings& settings = deviceSettings();
    std::lock_guard lock(settings.mutex);
    settings.current = locale;
}

void Locale::resetCurrentLocale() {
    DeviceSettings& settings = deviceSettings();
    std::lock_guard lock(settings.mutex);
    settings.current.reset();
}

Locale Locale::localeWithCurrencyCode(std::string_view code) {
    // With nothing before the '@', normalisedIdentifier leaves the language part empty and keeps
    // the keyword: "EUR" gives "@currency=EUR".
    return Locale("@currency=" + std::string(code));
}

std::vector<std::string> Locale::ISOCurrencyCodes() {
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the enumeration on each way out; unique_ptr skips it when ICU returned
    // null.
    std::unique_ptr<UEnumeration, decltype(&uenum_close)> codes(
        ucurr_openISOCurrencies(UCURR_ALL, &status), &uenum_close);
    std::vector<std::string> result;
    if (U_FAILURE(status))
        return result;
    while (const char* code = uenum_next(codes.get(), nullptr, &status)) {
        if (U_FAILURE(status))
            break;
        result.emplace_back(code);
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::vector<std::string> Locale::availableLocaleIdentifiers() {
    int32_t count = 0;
    // ICU owns this array; it must not be freed here.
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    std::vector<std::string> result;
    result.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        result.emplace_back(locales[i].getName());
    return result;
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        // The lock ends with this block because currentLocale() below takes the same mutex and
        // would deadlock. An empty stored list counts as unset.
        DeviceSettings& settings = deviceSettings();
        std::lock_guard lock(settings.mutex);
        if (settings.preferredLanguages && !settings.preferredLanguages->empty())
            return *settings.preferredLanguages;
    }
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        // "de_DE:en:de_DE" yields "de-DE" and "en"; the repeated entry is skipped, so the first
        // position decides the preference.
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            std::string entry = normalisedIdentifier(rest.substr(0, colon));
            // The last entry has no colon. npos + 1 wraps to 0, which would take the whole rest
            // again and loop forever.
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (entry.empty())
                continue;
            // normalisedIdentifier produced underscores, while language tags use hyphens.
            std::replace(entry.begin(), entry.end(), '_', '-');
            if (std::find(languages.begin(), languages.end(), entry) == languages.end())
                languages.push_back(std::move(entry));
        }
    }
    if (languages.empty())
        languages.push_back(currentLocale().languageCode());
    return languages;
}

void Locale::setPreferredLanguages(std::vector<std::string> languages) {
    DeviceSettings& settings = deviceSettings();
    std::lock_guard lock(settings.mutex);
    settings.preferredLanguages = std::move(languages);
}

void Locale::resetPreferredLanguages() {
    DeviceSettings& settings = deviceSettings();
    std::lock_guard lock(settings.mutex);
    settings.preferredLanguages.reset();
}

std::string Locale::languageCode() const {
    return locale_.getLanguage();
}

std::string Locale::countryCode() const {
    return locale_.getCountry();
}

std::string Locale::decimalSeparator() const {
    return decimalSymbol(locale_, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

std::string Locale::groupingSeparator() const {
    return decimalSymbol(locale_, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

std::string Locale::currencyCode() const {
    // Room for three letters and the terminating NUL.
    UChar code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucurr_forLocale(locale_.getName(), code, 4, &status);
    if (U_FAILURE(status) || length != 3)
        return {};
    return toUtf8(icu::UnicodeString(code, length));
}

std::string Locale::currencySymbol() const {
    // Without a currency, ICU's symbols still hold a generic currency sign; this check returns an
    // empty text instead.
    if (currencyCode().empty())
        return {};
    return decimalSymbol(locale_, icu::DecimalFormatSymbols::kCurrencySymbol);
}

std::optional<std::string> Locale::displayNameForCurrencyCode(std::string_view code) const {
    return currencyName(code, locale_.getName(), UCURR_LONG_NAME);
}

std::optional<std::string> Locale::displayNameForCurrencySymbol(std::string_view code) const {
    return currencyName(code, locale_.getName(), UCURR_SYMBOL_NAME);
}

std::optional<std::string>
Locale::displayNameForLocaleIdentifier(std::string_view identifier) const {
    icu::Locale named(normalisedIdentifier(identifier).c_str());
    // An identifier without a language, such as one made only of keywords, gets no name.
    if (named.isBogus() || *named.getLanguage() == '\0')
        return std::nullopt;
    icu::UnicodeString name;
    named.getDisplayName(locale_, name);
    std::string result = toUtf8(name);
    // ICU falls back to the bare code for a language it has no name for.
    if (result.empty() || result == named.getName() || result == named.getLanguage())
        return std::nullopt;
    return result;
}

} // namespace platform
