/*
 * Walks the resource folders once into in-memory maps, then answers path and text lookups from
 * them. A text lookup runs from localizedString through textForKey to table, which finds the
 * strings file in those maps and caches the loaded table. mutex_ guards language_ and tables_
 * only. The file maps and the folder list are read without it, so they may be rebuilt only while
 * no other thread uses the bundle.
 */
#include "platform/foundation/bundle.h"

#include "platform/foundation/path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnglish = "en";
constexpr const char* kLocalizedFolderExtension = ".lproj";

// Follows Linux's link to the running executable. An empty result on failure makes the caller
// leave out the folders relative to it.
std::string executableFolder() {
    std::error_code code;
    fs::path executable = fs::read_symlink("/proc/self/exe", code);
    return code ? std::string() : executable.parent_path().string();
}

// The order is the precedence: indexing keeps the first file found under a name, so a folder
// listed earlier hides same-named files in later ones.
std::vector<std::string> mainResourceDirectories() {
    std::vector<std::string> folders;
    std::string beside = executableFolder();
    if (!beside.empty()) {
        folders.push_back(beside + "/resources");
        folders.push_back(beside + "/../share/ledrix/resources");
    }
    folders.push_back(LEDRIX_GENERATED_RESOURCE_DIR);
    folders.push_back(LEDRIX_RESOURCE_DIR);
    return folders;
}

std::string fileName(const std::string& name, const std::string& type) {
    return type.empty() ? name : name + "." + type;
}

} // namespace

Bundle& Bundle::mainBundle() {
    static Bundle* bundle = new Bundle(mainResourceDirectories()); // used by workers until exit
    return *bundle;
}

Bundle::Bundle(std::vector<std::string> resourceDirectories)
    : directories_(std::move(resourceDirectories)) {
    reindex();
}

// Starts from empty maps because indexFolder never replaces an entry, so paths of a removed folder
// would otherwise stay. languages_ is taken from the map's keys, which makes it sorted and lists a
// language once even when several folders hold it.
void Bundle::reindex() {
    files_.clear();
    localizedFiles_.clear();
    languages_.clear();
    for (const auto& root : directories_)
        indexFolder(root);
    for (const auto& [language, files] : localizedFiles_)
        languages_.push_back(language);
}

void Bundle::addResourceDirectoryForTesting(const std::string& directory) {
    if (std::find(directories_.begin(), directories_.end(), directory) == directories_.end())
        directories_.push_back(directory);
    reindex();
    std::lock_guard lock(mutex_);
    // Cached tables, including the null ones kept for files not found, may no longer match the new
    // index.
    tables_.clear();
}

void Bundle::removeResourceDirectoryForTesting(const std::string& directory) {
    std::erase(directories_, directory);
    reindex();
    std::lock_guard lock(mutex_);
    tables_.clear();
}

void Bundle::indexFolder(const std::string& root) {
    std::error_code code;
    // A folder that does not exist is skipped silently, so the list may name places that only some
    // installations have.
    if (!fs::is_directory(root, code))
        return;
    // Sorted, so that of two files of one name in different subfolders the same one always wins.
    std::vector<fs::path> paths;
    // The error_code overloads keep file system errors from throwing. An error ends the walk, and
    // the paths gathered until then are still indexed.
    for (fs::recursive_directory_iterator it(root, code), end; !code && it != end;
         it.increment(code)) {
        if (it->is_regular_file(code))
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::string name = path.filename().string();
        std::string folder = path.parent_path().filename().string();
        // 6 is the length of ".lproj"; requiring more rules out an empty language name.
        // "pt-BR.lproj" gives "pt-BR". Only the immediate parent folder counts, so a file in a
        // subfolder of "de.lproj" is indexed as not localised.
        if (folder.size() > 6 && folder.ends_with(kLocalizedFolderExtension)) {
            std::string language = folder.substr(0, folder.size() - 6);
            localizedFiles_[language].emplace(name, path.string());
        } else {
            files_.emplace(name, path.string());
        }
    }
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    std::string file = fileName(name, type);
    if (auto found = files_.find(file); found != files_.end())
        return found->second;
    // language() locks mutex_, which is not recursive, so this overload must not be called with
    // the mutex held.
    if (auto path = pathForResource(name, type, language()))
        return path;
    return pathForResource(name, type, kEnglish);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& language) const {
    auto files = localizedFiles_.find(language);
    if (files == localizedFiles_.end())
        return std::nullopt;
    auto found = files->second.find(fileName(name, type));
    if (found == files->second.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> Bundle::localizations() const {
    return languages_;
}

std::string Bundle::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

void Bundle::setLanguage(std::string language) {
    std::lock_guard lock(mutex_);
    language_ = std::move(language);
}

const StringTable* Bundle::table(const std::string& language, const std::string& name) const {
    // With the mutex held.
    auto key = std::make_pair(language, name);
    if (auto cached = tables_.find(key); cached != tables_.end())
        return cached->second.get();
    std::unique_ptr<StringTable> loaded;
    // Uses the overload with a language because it takes no lock; the caller already holds mutex_.
    if (auto path = pathForResource(name, "strings", language)) {
        std::string error;
        if (auto table = StringTable::load(*path, &error))
            loaded = std::make_unique<StringTable>(std::move(*table));
        else
            std::fprintf(stderr, "ledrix: %s\n", error.c_str()); // texts fall back to English
    }
    // A null table is stored too, so a missing or unreadable file is tried and reported once
    // rather than at each lookup. The unique_ptr keeps the returned pointer valid when more tables
    // are added.
    return tables_.emplace(key, std::move(loaded)).first->second.get();
}

std::string Bundle::localizedString(const std::string& key, const std::string& table) const {
    return localizedString(key, table, language());
}

std::string Bundle::localizedString(const std::string& key, const std::string& tableName,
                                    const std::string& language) const {
    return textForKey(key, tableName, language).value_or(key);
}

std::optional<std::string> Bundle::textForKey(const std::string& key, const std::string& tableName,
                                              const std::string& language) const {
    // Held while a table loads and until the text is copied into the result, so no caller keeps a
    // pointer into the cache. If the language is already English, the second pass just asks the
    // same cached table again.
    std::lock_guard lock(mutex_);
    for (const std::string& candidate : {language, std::string(kEnglish)}) {
        if (const StringTable* strings = table(candidate, tableName))
            if (const std::string* text = strings->find(key))
                return *text;
    }
    return std::nullopt;
}

std::string Bundle::shortVersion() const {
    return LEDRIX_VERSION;
}
std::string Bundle::buildVersion() const {
    return LEDRIX_VERSION;
}

// A word without an entry comes back as the English text passed in, since that text is the key.
std::string systemWord(const std::string& english) {
    return Bundle::mainBundle().localizedString(english, "System");
}

} // namespace platform
