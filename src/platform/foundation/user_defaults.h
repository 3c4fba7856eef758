// User defaults: the device-wide settings of the program (the reminder switch, the cloud switch,
// the chosen language, counters of use), kept as one property-list dictionary in a file beside the
// documents folder, never inside it, so that backups and synced folders of the books do not carry
// them.
//
//   auto defaults = platform::UserDefaults::standardUserDefaults();
//   defaults->registerDefaults({{"notifiedSettings", 3}, {"useiCloud", "NO"}});
//   defaults->setBool(true, "showLocalNotifications");
//   defaults->synchronize();
//   int lead = defaults->integerForKey("notifiedSettings");    // 3 until set
//   bool cloud = defaults->boolForKey("useiCloud");            // the text "NO" reads as false
//
// A value set is looked up first; a registered default (never stored) answers when none is set.
// The typed getters convert as the platform does: a text "YES" or "7" reads as true or 7, a number
// reads as its text. Changes are kept in memory and written atomically by synchronize() (and, as a
// last resort, when the object goes). Safe to use from any thread.
#pragma once

#include "platform/foundation/property_list.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UserDefaults {
public:
    // The program's defaults, in "Preferences.plist" in the folder that holds the documents
    // folder. Made on first use; when it holds "AppleLanguages", those become the process's
    // preferred languages (Locale::preferredLanguages), as on the platform.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Writes pending changes of the program's defaults and forgets them, so the next
    // standardUserDefaults() reads the file again from where the documents folder now is (tests).
    static void resetStandardUserDefaults();
    // Where standardUserDefaults() keeps its file for the current documents folder.
    static std::string standardUserDefaultsPath();

    // Defaults stored at `path`; an empty path keeps them in memory only. A file that cannot be
    // read is moved aside to `path` + ".damaged" (so nothing is lost) and the defaults start
    // empty; loadError() says why.
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<PropertyListValue> objectForKey(std::string_view key) const;
    // Texts as they are, numbers as their text; anything else is empty.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers (reals truncated), booleans and texts that start with a number; else 0.
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Booleans, non-zero numbers, and texts starting with Y, y, T, t or a non-zero digit.
    bool boolForKey(std::string_view key) const;
    std::optional<PropertyListArray> arrayForKey(std::string_view key) const;
    // An array of texts only; empty when any element is not a text.
    std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
    std::optional<PropertyListDictionary> dictionaryForKey(std::string_view key) const;
    std::optional<PropertyListData> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;

    // Throws PropertyListError, storing nothing, for a value no property-list file can hold (a
    // date past 2069, a text with a NUL character).
    void setObject(PropertyListValue value, std::string_view key);
    void setInteger(std::int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Adds to the registered defaults (replacing registered values of the same keys).
    void registerDefaults(const PropertyListDictionary& defaults);

    // Writes pending changes atomically. False when the file cannot be written (lastError() says
    // why); the changes stay pending and the next call tries again.
    bool synchronize();
    std::string lastError() const;
    std::string loadError() const;

    // The "AppleLanguages" list when set, else the device's preferred languages.
    std::vector<std::string> preferredLanguages() const;
    // Sets "AppleLanguages"; on the program's defaults it also becomes the process's list.
    void setPreferredLanguages(std::vector<std::string> languages);

private:
    const PropertyListValue* find(std::string_view key) const;
    void load();

    const std::string path_;
    mutable std::mutex mutex_;
    PropertyListDictionary values_;
    PropertyListDictionary registered_;
    bool dirty_ = false;
    bool isStandard_ = false;
    std::string lastError_;
    std::string loadError_;
};

} // namespace platform
