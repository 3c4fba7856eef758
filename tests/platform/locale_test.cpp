/*
 * Checks how Locale parses identifiers, derives separators and currency data from them, and names
 * currencies and languages. Most tests build a Locale from a plain identifier and need no outside
 * state. The tests of the current locale and of the preferred languages change process-wide state
 * instead: a ScopedEnvironment edits a variable, a reset call makes Locale take it up, and the end
 * of the scope puts the old value back. Both therefore reset once more after their last
 * environment scope has closed, so that later tests don't see a leftover value.
 */
#include "platform/foundation/locale.h"

#include "support/device_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using platform::Locale;

namespace {

bool containsText(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Sets an environment variable for one scope; the tests of this program run on one thread.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old text is copied at once, because the pointer from getenv may no longer be valid
        // after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a pointer, not a copy, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, so the destructor can tell that from a variable set to
    // empty text.
    std::optional<std::string> previous_;
};

} // namespace

// The codeset and the @euro modifier are dropped, so fr_FR.UTF-8@euro becomes fr_FR, but
// @currency=USD is kept and overrides the country's currency: de_DE still writes a decimal comma
// yet reports USD. C is read as en_US, and a language without a country has empty country and
// currency texts.
TEST(Locale, SeparatorsCurrencyAndRegion) {
    struct Case {
        const char* identifier;
        const char* normalised;
        const char* country;
        const char* decimal;
        const char* grouping;
        const char* currency;
        const char* symbol;
    } cases[] = {
        {"en_US", "en_US", "US", ".", ",", "USD", "$"},
        {"de_DE", "de_DE", "DE", ",", ".", "EUR", "€"},
        {"en-GB", "en_GB", "GB", ".", ",", "GBP", "£"},
        {"de_CH.UTF-8", "de_CH", "CH", ".", "’", "CHF", "CHF"},
        {"fr_FR.UTF-8@euro", "fr_FR", "FR", ",", "\u202f", "EUR", "€"},
        {"C", "en_US", "US", ".", ",", "USD", "$"},
        {"en", "en", "", ".", ",", "", ""},
        {"de_DE@currency=USD", "de_DE@currency=USD", "DE", ",", ".", "USD", "$"},
    };
    for (const auto& c : cases) {
        Locale locale(c.identifier);
        EXPECT_EQ(locale.localeIdentifier(), c.normalised) << c.identifier;
        EXPECT_EQ(locale.countryCode(), c.country) << c.identifier;
        EXPECT_EQ(locale.decimalSeparator(), c.decimal) << c.identifier;
        EXPECT_EQ(locale.groupingSeparator(), c.grouping) << c.identifier;
        EXPECT_EQ(locale.currencyCode(), c.currency) << c.identifier;
        EXPECT_EQ(locale.currencySymbol(), c.symbol) << c.identifier;
    }
}

TEST(Locale, CurrentLocaleComesFromTheEnvironmentAndCanBeReplaced) {
    {
        // LC_ALL takes precedence over LC_NUMERIC, so it must be unset for the de_DE value to
        // count.
        ScopedEnvironment all("LC_ALL", nullptr);
        ScopedEnvironment numeric("LC_NUMERIC", "de_DE.UTF-8");
        Locale::resetCurrentLocale();
        EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "de_DE");
        // Declared last and so destroyed first, before the two variables get their old values
        // back.
        ScopedLocale french("fr_FR");
        EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "fr_FR");
    }
    Locale::resetCurrentLocale();
    // The test program runs with LANG=C.UTF-8.
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "en_US");
}

TEST(Locale, CurrencyAndLanguageNames) {
    Locale german("de_DE");
    Locale american("en_US");
    EXPECT_EQ(german.displayNameForCurrencyCode("USD"), "US-Dollar");
    EXPECT_EQ(american.displayNameForCurrencyCode("EUR"), "Euro");
    EXPECT_EQ(american.displayNameForCurrencySymbol("EUR"), "€");
    EXPECT_EQ(american.displayNameForCurrencySymbol("USD"), "$");
    EXPECT_EQ(german.displayNameForCurrencySymbol("USD"), "$");
    // Unknown codes and the incomplete "US" give no name, whereas localeWithCurrencyCode, tested
    // below, falls back to the code itself as the symbol.
    EXPECT_FALSE(american.displayNameForCurrencyCode("ZZZ"));
    EXPECT_FALSE(american.displayNameForCurrencySymbol("ZZZ"));
    EXPECT_FALSE(american.displayNameForCurrencySymbol("US"));

    // A language named in its own language, as the language list shows it.
    struct Case {
        const char* code;
        const char* ownName;
    } cases[] = {{"de", "Deutsch"},
                 {"fr", "français"},
                 {"en", "English"},
                 {"ru", "русский"},
                 {"pt-BR", "português (Brasil)"}};
    for (const auto& c : cases)
        EXPECT_EQ(Locale(c.code).displayNameForLocaleIdentifier(c.code), c.ownName) << c.code;
    EXPECT_FALSE(american.displayNameForLocaleIdentifier("xq"));
    EXPECT_FALSE(american.displayNameForLocaleIdentifier(""));
}

TEST(Locale, DeviceWideLists) {
    std::vector<std::string> codes = Locale::ISOCurrencyCodes();
    EXPECT_GT(codes.size(), 150u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // In a sorted list equal entries stand side by side, so after the check above this one rules
    // out duplicates.
    EXPECT_TRUE(std::adjacent_find(codes.begin(), codes.end()) == codes.end());
    for (const char* code : {"USD", "EUR", "JPY", "KRW", "CHF"})
        EXPECT_TRUE(containsText(codes, code)) << code;

    std::vector<std::string> locales = Locale::availableLocaleIdentifiers();
    EXPECT_TRUE(containsText(locales, "en_US"));
    EXPECT_TRUE(containsText(locales, "de_DE"));

    Locale euro = Locale::localeWithCurrencyCode("EUR");
    EXPECT_EQ(euro.currencyCode(), "EUR");
    EXPECT_EQ(euro.currencySymbol(), "€");
    EXPECT_EQ(Locale::localeWithCurrencyCode("ZZZ").currencySymbol(), "ZZZ");
}

TEST(Locale, PreferredLanguages) {
    ScopedLocale german("de_AT");
    {
        // The list is split at colons. The codeset goes and the underscore becomes a hyphen, then
        // the empty entry and the second de_AT are skipped, which leaves two languages.
        ScopedEnvironment language("LANGUAGE", "de_AT.UTF-8:en::de_AT");
        Locale::resetPreferredLanguages();
        EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de-AT", "en"}));
    }
    {
        // Without the variable, the current locale supplies the list, reduced to its language:
        // de_AT gives de.
        ScopedEnvironment language("LANGUAGE", nullptr);
        Locale::resetPreferredLanguages();
        EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"de"}));
        ScopedPreferredLanguages chosen({"fr", "en"});
        EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"fr", "en"}));
    }
    Locale::resetPreferredLanguages();
}
