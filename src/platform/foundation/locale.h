// A locale: the language and region conventions that formatters, scanners and calendars follow
// (separators, currency, first weekday, names), plus the device-wide facts that go with it: the
// current locale, the preferred languages, the ISO currency list and the locales available.
//
//   platform::Locale german("de_DE");
//   german.decimalSeparator();                       // ","
//   german.currencyCode();                           // "EUR"
//   german.displayNameForCurrencyCode("USD");        // "US-Dollar"
//
// Identifiers are ICU's ("de_DE", "en_US", "de_DE@currency=CHF"); "en-US" and POSIX names such as
// "de_DE.UTF-8" are accepted and normalised. The current locale comes from the environment
// (LC_ALL, else LC_NUMERIC, else LANG; "C" and "POSIX" count as en_US) until a program or a test
// sets another. A Locale is an immutable value, safe to share between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>

namespace platform {

class Locale {
public:
    explicit Locale(std::string_view identifier);

    // The device's locale: the one last set, else the environment's.
    static Locale currentLocale();
    static void setCurrentLocale(const Locale& locale);
    // Forgets a locale set before, so the environment's applies again (read anew).
    static void resetCurrentLocale();

    // A locale made of the single component "currency = code", whose currency symbol is the
    // symbol the locale data gives that code without a region.
    static Locale localeWithCurrencyCode(std::string_view code);

    // Every ISO 4217 code ICU knows, current and historic, in alphabetical order.
    static std::vector<std::string> ISOCurrencyCodes();
    // Every locale identifier ICU has data for, in ICU's (alphabetical) order.
    static std::vector<std::string> availableLocaleIdentifiers();
    // The user's languages, most preferred first, as language tags ("de-DE", "en"): the ones set,
    // else the LANGUAGE variable, else the current locale's language. Never empty.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);
    static void resetPreferredLanguages();

    const std::string& localeIdentifier() const { return identifier_; }
    std::string languageCode() const;
    // Empty for a locale without a region ("en").
    std::string countryCode() const;
    std::string decimalSeparator() const;
    std::string groupingSeparator() const;
    // The currency of the locale's region, or of its "currency" keyword; empty when it has none.
    std::string currencyCode() const;
    // The symbol of currencyCode() in this locale ("$", "€", "CHF"); empty when it has none.
    std::string currencySymbol() const;

    // Names in this locale's language; none where the locale data has no name and would only
    // repeat the code.
    std::optional<std::string> displayNameForCurrencyCode(std::string_view code) const;
    std::optional<std::string> displayNameForCurrencySymbol(std::string_view code) const;
    std::optional<std::string> displayNameForLocaleIdentifier(std::string_view identifier) const;

    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

    const icu::Locale& icuLocale() const { return locale_; }

private:
    icu::Locale locale_;
    std::string identifier_;
};

} // namespace platform
