/*
 * Resolves which language the texts appear in, sets the main bundle to it and reads the texts from
 * that bundle. Lookups pass through localizedBundle, which resolves the language on its first call
 * and afterwards trusts the languageFound flag. setLanguage resolves it again at once and then
 * tells the observers. The flag and the switching of the bundle share one mutex, which
 * findLanguage expects its caller to hold.
 */
#include "store/text_lookup.h"

#include "platform/foundation/locale.h"
#include "platform/foundation/message_format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace ledrix {

namespace {

std::mutex& languageMutex() {
    static std::mutex mutex;
    return mutex;
}

// Whether the bundle has been set to the chosen language since the last change.
bool languageFound = false;

bool carriesTexts(const platform::Bundle& bundle, const std::string& code) {
    return bundle.pathForResource("Localizable", "strings", code).has_value();
}

// The carried language of that code: "-" and "_" are the same separator ("pt-BR" finds "pt_BR").
std::optional<std::string> carriedCode(const std::vector<std::string>& carried,
                                       const std::string& code) {
    const auto sameCode = [&code](const std::string& candidate) {
        // The size test comes first because std::equal reads as many characters of the code as the
        // candidate has. Case counts: "pt-br" does not find "pt_BR".
        return candidate.size() == code.size() &&
               std::equal(candidate.begin(), candidate.end(), code.begin(), [](char a, char b) {
                   return a == b || ((a == '-' || a == '_') && (b == '-' || b == '_'));
               });
    };
    const auto found = std::find_if(carried.begin(), carried.end(), sameCode);
    return found == carried.end() ? std::nullopt : std::optional(*found);
}

// The language the program's bundle speaks without a choice: the first of the device's preferred
// languages it carries (matched whole, then by the language part: "de-AT" finds "de"), else
// English.
std::string deviceLanguage(const platform::Bundle& bundle) {
    const std::vector<std::string> carried = bundle.localizations();
    for (const std::string& preferred : platform::Locale::preferredLanguages()) {
        // Both matches are tried for one preferred language before the next, so the preferences
        // "de-AT", "fr" and a bundle with "de" and "fr" give "de". The bundle's own spelling is
        // returned, not the device's.
        if (std::optional<std::string> whole = carriedCode(carried, preferred)) {
            return *whole;
        }
        const std::string language = preferred.substr(0, preferred.find_first_of("-_"));
        if (std::find(carried.begin(), carried.end(), language) != carried.end()) {
            return language;
        }
    }
    return "en";
}

std::optional<std::string> storedLanguage() {
    return platform::UserDefaults::standardUserDefaults()->stringForKey(kLocalizedBundleKey);
}

// Sets the bundle's language from the stored choice; called with the language mutex held.
void findLanguage(platform::Bundle& bundle) {
    const std::optional<std::string> chosen = storedLanguage();
    // A stored code without texts is passed over here but stays in the user defaults.
    bundle.setLanguage(chosen && carriesTexts(bundle, *chosen) ? *chosen : deviceLanguage(bundle));
    languageFound = true;
}

} // namespace

std::string localizedString(std::string_view key) {
    return localizedBundle().localizedString(std::string(key));
}

std::string localizedCountedString(std::string_view key, std::int64_t count) {
    platform::Bundle& bundle = localizedBundle();
    return platform::formatCountedMessage(bundle.localizedString(std::string(key)), count,
                                          platform::Locale(bundle.language()));
}

platform::Bundle& localizedBundle() {
    platform::Bundle& bundle = platform::Bundle::mainBundle();
    std::lock_guard lock(languageMutex());
    if (!languageFound) {
        findLanguage(bundle);
    }
    return bundle;
}

void setLanguage(const std::string& code) {
    platform::Bundle& bundle = platform::Bundle::mainBundle();
    {
        std::lock_guard lock(languageMutex());
        const std::vector<std::string> carried = bundle.localizations();
        if (std::find(carried.begin(), carried.end(), code) != carried.end()) {
            auto defaults = platform::UserDefaults::standardUserDefaults();
            defaults->setObject(code, kLocalizedBundleKey);
            defaults->synchronize();
            // findLanguage reads the choice back from the user defaults, so it must be stored
            // before this call.
            findLanguage(bundle);
        } else {
            bundle.setLanguage(deviceLanguage(bundle));
            // Marked as found, or the next lookup would return to the stored choice.
            languageFound = true;
        }
    }
    // Posted after the lock is released: an observer that looks up a text while handling the
    // notice takes the same mutex, which is not recursive.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        std::string(kChangeLanguageNotification));
}

std::string currentLanguage() {
    if (std::optional<std::string> chosen = storedLanguage()) {
        return *chosen;
    }
    return platform::Locale::preferredLanguages().front();
}

std::vector<LocalizedLanguage> allLocalizedArray() {
    std::vector<LocalizedLanguage> languages;
    for (const std::string& code : platform::Bundle::mainBundle().localizations()) {
        // The locale of the code itself names the language in its own words; a code without a
        // display name is left out.
        const platform::Locale locale(code);
        if (std::optional<std::string> name = locale.displayNameForLocaleIdentifier(code)) {
            languages.push_back({code, *name});
        }
    }
    return languages;
}

} // namespace ledrix
