// Text lookup and the language chosen inside the application, which may differ from the device's.
// A user-visible text is the chosen language's text for its key in the table "Localizable", else
// the English table's text, else the key itself.
//
//   storeHost()->showErrorAlert(localizedString("ErrorWorkDatabaseMessage"));
//   setLanguage("de");                  // stored in the user defaults, posts "changeLanguage"
//   for (const LocalizedLanguage& language : allLocalizedArray()) ...
//
// The choice lives in the user defaults under "localizedBundle" and survives restarts. Without a
// choice (or with one the program has no texts for) the texts follow the device's preferred
// languages among those the program carries, else English.
#pragma once

#include "platform/foundation/bundle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

std::string localizedString(std::string_view key);

// A counted message: the key's text is a plural pattern ("{0, plural, one {# entry was skipped.}
// other {# entries were skipped.}}", platform::formatCountedMessage) filled with `count` under
// the plural rules and digits of the language the texts are shown in.
std::string localizedCountedString(std::string_view key, std::int64_t count);

// The program's bundle set to the chosen language, found once and remembered until the next
// setLanguage. Callable from every thread.
platform::Bundle& localizedBundle();

// Chooses the language of the texts. A code the program carries texts for is stored and used at
// once; any other code leaves the stored choice as it was but switches the texts to the device's
// languages until the next start. Either way "changeLanguage" is posted (no object), on which
// screens rebuild their texts.
void setLanguage(const std::string& code);

// The stored choice, or the first of the device's preferred languages when there is none.
std::string currentLanguage();

// A language the program carries texts for, named in its own language ("Deutsch" for "de").
struct LocalizedLanguage {
    std::string key;
    std::string name;
    bool operator==(const LocalizedLanguage&) const = default;
};
// Every such language, in the bundle's order.
std::vector<LocalizedLanguage> allLocalizedArray();

// The user-defaults key of the chosen language and the notice of a change.
inline constexpr std::string_view kLocalizedBundleKey = "localizedBundle";
inline constexpr std::string_view kChangeLanguageNotification = "changeLanguage";

} // namespace ledrix
