/*
 * Keeps stored values and registered defaults in two dictionaries behind one mutex and converts
 * between value types on reading. The constructor loads the file, the getters look keys up through
 * find(), the setters change memory and mark it dirty, and synchronize() writes the stored values
 * when they are dirty. The program's own instance sits in a slot with a separate mutex, and making
 * it also hands its language list to Locale. The instance's mutex is taken while the slot's is
 * held, so code holding the instance's must not ask for the slot.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/path.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

namespace {

constexpr std::string_view kLanguagesKey = "AppleLanguages";

// The cast matters: std::isspace is undefined for negative values, which a plain char can give for
// bytes of non-ASCII text.
std::string_view trimmedLeft(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// The platform's reading of a text as an integer: leading spaces, an optional sign, digits up to
// the first other character; out-of-range values clamp.
std::int64_t integerFromText(std::string_view text) {
    text = trimmedLeft(text);
    // std::from_chars accepts a minus but no plus, so a plus is removed first. "+42 days" gives
    // 42, and a text without leading digits gives 0.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return !text.empty() && text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                                    : std::numeric_limits<std::int64_t>::max();
    return error == std::errc() ? value : 0;
}

double doubleFromText(std::string_view text) {
    text = trimmedLeft(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

// Decides on the first telling character without parsing a number, so length cannot overflow it.
// "-007" loses its sign and zeros and is true at the 7; "NO", "0" and "0.5" are false.
bool boolFromText(std::string_view text) {
    text = trimmedLeft(text);
    if (text.empty())
        return false;
    char first = text.front();
    if (first == 'Y' || first == 'y' || first == 'T' || first == 't')
        return true;
    if (first == '+' || first == '-')
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    return !text.empty() && text.front() >= '1' && text.front() <= '9';
}

// Without a precision, std::to_chars writes the shortest text that reads back as the same double:
// 0.1 gives "0.1" and 2.0 gives "2". That fits well within 32 characters.
std::string textOfReal(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The mutex guards the pointer alone; the instance protects its contents with its own.
struct StandardSlot {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> instance;
};

// The file manager is made first so that it outlives the program's defaults, which may still
// write their file when the process ends.
StandardSlot& standardSlot() {
    FileManager::defaultManager();
    static StandardSlot slot;
    return slot;
}

} // namespace

std::string UserDefaults::standardUserDefaultsPath() {
    std::string documents = FileManager::defaultManager().documentsDirectory();
    return appendingPathComponent(deletingLastPathComponent(documents), "Preferences.plist");
}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    StandardSlot& slot = standardSlot();
    // Held through loading and the language hand-over, so two threads asking first cannot make two
    // instances, and none gets the instance before its languages are in force.
    std::lock_guard lock(slot.mutex);
    if (!slot.instance) {
        slot.instance = std::make_shared<UserDefaults>(standardUserDefaultsPath());
        slot.instance->isStandard_ = true;
        if (auto languages = slot.instance->stringArrayForKey(kLanguagesKey);
            languages && !languages->empty())
            Locale::setPreferredLanguages(*languages);
    }
    return slot.instance;
}

void UserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<UserDefaults> previous;
    {
        StandardSlot& slot = standardSlot();
        std::lock_guard lock(slot.mutex);
        // The move leaves the slot empty, and the file is written after the lock is released, so a
        // slow write does not block callers. Anyone still holding the old instance keeps using it
        // with its old path.
        previous = std::move(slot.instance);
    }
    if (previous)
        previous->synchronize();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    load();
}

namespace {
// Past this many kept copies the file is no longer moved aside (and is read again next time).
constexpr int kMaximumDamagedCopies = 100;
} // namespace

UserDefaults::~UserDefaults() {
    // A last chance for changes nobody synchronised; a failure here has no one to tell.
    synchronize();
}

// Runs only from the constructor, before another thread can know the object, and so takes no lock.
// A missing file is a normal first start and leaves loadError_ empty; a readable file without a
// dictionary at its top is treated like an unreadable one.
void UserDefaults::load() {
    if (path_.empty() || !FileManager::defaultManager().fileExistsAtPath(path_))
        return;
    try {
        PropertyListValue stored = readPropertyListFile(path_);
        if (PropertyListDictionary* dictionary = stored.asDictionary()) {
            values_ = std::move(*dictionary);
            return;
        }
        loadError_ = "user defaults '" + path_ + "' do not hold a dictionary";
    } catch (const PropertyListError& error) {
        loadError_ = error.what();
    }
    // Each damaged file is kept under a name of its own ("NAME.damaged", then "NAME.damaged.2",
    // ...), so a second damage never overwrites the first copy the user may still need.
    std::string moveError;
    auto& files = FileManager::defaultManager();
    std::string aside = path_ + ".damaged";
    // With "NAME.damaged" and "NAME.damaged.2" present, the loop tries 2, then 3, and stops at the
    // free "NAME.damaged.3".
    for (int number = 2; files.fileExistsAtPath(aside) && number <= kMaximumDamagedCopies; ++number)
        aside = path_ + ".damaged." + std::to_string(number);
    if (!files.moveItemAtPath(path_, aside, &moveError))
        loadError_ += "; " + moveError;
    std::fprintf(stderr, "ledrix: %s; starting with empty user defaults\n", loadError_.c_str());
}

// The caller must hold mutex_ and copy what it needs before releasing it, since the pointer leads
// into a dictionary that a setter may change. Null means that the key is neither stored nor
// registered.
const PropertyListValue* UserDefaults::find(std::string_view key) const {
    if (const PropertyListValue* value = values_.find(key))
        return value;
    return registered_.find(key);
}

std::optional<PropertyListValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    return value ? std::optional<PropertyListValue>(*value) : std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr)
        return std::nullopt;
    if (const std::string* text = value->asString())
        return *text;
    if (const std::int64_t* number = value->asInteger())
        return std::to_string(*number);
    if (const double* real = value->asReal())
        return textOfReal(*real);
    // Booleans read as "1" and "0", not as "YES" and "NO"; boolFromText turns both back into the
    // same flag.
    if (const bool* flag = value->asBoolean())
        return *flag ? "1" : "0";
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr)
        return 0;
    if (const std::int64_t* number = value->asInteger())
        return *number;
    if (const double* real = value->asReal()) {
        // NaN would pass both range comparisons below and reach the cast, where converting it is
        // undefined.
        if (!std::isfinite(*real))
            return 0;
        // The limit lies just under 2^63, about 9.223e18, so the cast below stays defined. Smaller
        // values lose their fraction towards zero: -2.7 gives -2.
        if (*real >= 9.2e18 || *real <= -9.2e18)
            return *real > 0 ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*real);
    }
    if (const bool* flag = value->asBoolean())
        return *flag ? 1 : 0;
    if (const std::string* text = value->asString())
        return integerFromText(*text);
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr)
        return 0;
    if (const double* real = value->asReal())
        return *real;
    // Integers beyond 2^53 may be rounded here, as a double cannot hold all of them exactly.
    if (const std::int64_t* number = value->asInteger())
        return static_cast<double>(*number);
    if (const bool* flag = value->asBoolean())
        return *flag ? 1 : 0;
    if (const std::string* text = value->asString())
        return doubleFromText(*text);
    return 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr)
        return false;
    if (const bool* flag = value->asBoolean())
        return *flag;
    if (const std::int64_t* number = value->asInteger())
        return *number != 0;
    if (const double* real = value->asReal())
        return *real != 0;
    if (const std::string* text = value->asString())
        return boolFromText(*text);
    return false;
}

std::optional<PropertyListArray> UserDefaults::arrayForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr || value->asArray() == nullptr)
        return std::nullopt;
    return *value->asArray();
}

std::optional<std::vector<std::string>>
UserDefaults::stringArrayForKey(std::string_view key) const {
    // arrayForKey takes the lock and returns a copy. Locking here as well would deadlock, because
    // std::mutex is not recursive. A stored empty array gives an empty list, not an absent one, so
    // callers test for both.
    std::optional<PropertyListArray> array = arrayForKey(key);
    if (!array)
        return std::nullopt;
    std::vector<std::string> texts;
    for (const PropertyListValue& item : *array) {
        if (item.asString() == nullptr)
            return std::nullopt;
        texts.push_back(*item.asString());
    }
    return texts;
}

std::optional<PropertyListDictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr || value->asDictionary() == nullptr)
        return std::nullopt;
    return *value->asDictionary();
}

std::optional<PropertyListData> UserDefaults::dataForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr || value->asData() == nullptr)
        return std::nullopt;
    return *value->asData();
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = find(key);
    if (value == nullptr || value->asDate() == nullptr)
        return std::nullopt;
    return *value->asDate();
}

void UserDefaults::setObject(PropertyListValue value, std::string_view key) {
    // Refused here, where the caller can hear of it: once stored, a value the file cannot hold
    // would make every later synchronize fail and so lose all other changes too.
    dataFromPropertyList(PropertyListDictionary{{std::string(key), value}},
                         PropertyListFormat::Binary);
    // Taken only after the trial encoding, so a large value does not hold up readers. The trial
    // used a copy, which leaves value intact for the move.
    std::lock_guard lock(mutex_);
    values_.set(std::string(key), std::move(value));
    dirty_ = true;
}

void UserDefaults::setInteger(std::int64_t value, std::string_view key) {
    setObject(value, key);
}
void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(value, key);
}
// The stored type is a real boolean, so stringForKey later gives "1" for true.
void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(value, key);
}

// Only the stored value goes; a registered default for the key shows through again. Removing a key
// that was not stored causes no write.
void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_.remove(key))
        dirty_ = true;
}

// Leaves dirty_ alone, since synchronize() writes values_ only. Registrations therefore last as
// long as the object and must be made again on each start.
void UserDefaults::registerDefaults(const PropertyListDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.set(key, value);
}

bool UserDefaults::synchronize() {
    // Held during the whole write: a change made between writing the file and clearing dirty_
    // would otherwise be marked as saved without being in it.
    std::lock_guard lock(mutex_);
    if (!dirty_ || path_.empty()) {
        dirty_ = false;
        return true;
    }
    try {
        auto& files = FileManager::defaultManager();
        std::string folder = deletingLastPathComponent(path_);
        std::string error;
        // A bare file name has no folder to make. A failed creation is thrown as the same error
        // type as a failed write, so both end in the one handler, which leaves dirty_ set for the
        // next try.
        if (!folder.empty() && !files.isDirectoryAtPath(folder) &&
            !files.createDirectoryAtPath(folder, true, &error))
            throw PropertyListError(error);
        writePropertyListFile(path_, values_, PropertyListFormat::Binary);
    } catch (const PropertyListError& error) {
        lastError_ = error.what();
        return false;
    }
    dirty_ = false;
    lastError_.clear();
    return true;
}

// Returns a copy made under the lock, as another thread's synchronize() may be replacing the text.
std::string UserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string UserDefaults::loadError() const {
    std::lock_guard lock(mutex_);
    return loadError_;
}

std::vector<std::string> UserDefaults::preferredLanguages() const {
    std::optional<std::vector<std::string>> languages = stringArrayForKey(kLanguagesKey);
    // An empty stored list counts as not set.
    if (languages && !languages->empty())
        return *languages;
    return Locale::preferredLanguages();
}

void UserDefaults::setPreferredLanguages(std::vector<std::string> languages) {
    PropertyListArray list(languages.begin(), languages.end());
    // Stored first, so that if setObject throws, the process's list stays as it was. An empty list
    // is stored too but not passed to Locale. The file itself changes only at the next
    // synchronize().
    setObject(std::move(list), kLanguagesKey);
    if (isStandard_ && !languages.empty())
        Locale::setPreferredLanguages(std::move(languages));
}

} // namespace platform
