// The program's bundle: its name, display name and version, its resources and its texts.
//
// Resources are looked up by name and type in the resource folders, first the ones generated at
// build time (LEDRIX_GENERATED_RESOURCE_DIR), then the source tree's (LEDRIX_RESOURCE_DIR); an
// installed program first looks in "resources" beside its executable and in
// "../share/ledrix/resources". Files in a "<language>.lproj" folder belong to that language.
//
//   auto& bundle = platform::Bundle::mainBundle();
//   auto path = bundle.pathForResource("bankinfos", "sql");
//   std::string title = bundle.localizedString("TransactionsPageTitle");
//   std::string news = bundle.localizedString("WhatsNew", "WhatsNew");
//
// A text is looked up in the chosen language, then in English, and is the key itself when
// neither table has it. Tables are read once and kept; every thread may look texts up.
#pragma once

#include "platform/foundation/string_table.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Bundle {
public:
    static Bundle& mainBundle();
    // A bundle over the given resource folders, earlier ones first (tests use their own).
    explicit Bundle(std::vector<std::string> resourceDirectories);

    // The resource `name`.`type` (type may be empty), not localised or, failing that, in the
    // chosen language or English.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type) const;
    // The resource in that language's folder only.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& language) const;

    // The languages the program ships texts for ("de", "en", "pt-BR" ...), in resource order.
    std::vector<std::string> localizations() const;

    // The chosen language ("en" until one is chosen).
    std::string language() const;
    void setLanguage(std::string language);

    std::string localizedString(const std::string& key,
                                const std::string& table = "Localizable") const;
    std::string localizedString(const std::string& key, const std::string& table,
                                const std::string& language) const;
    // The same text, or nothing when neither the language's table nor the English one has the
    // key (for callers to whom a missing text is an error, such as scripts).
    std::optional<std::string> textForKey(const std::string& key, const std::string& table,
                                          const std::string& language) const;

    // Tests: adds a resource folder after the others (a test's own languages), or takes one away
    // again. Call only while no other thread looks resources or texts up.
    void addResourceDirectoryForTesting(const std::string& directory);
    void removeResourceDirectoryForTesting(const std::string& directory);

    std::string programName() const { return "ledrix"; }
    std::string displayName() const { return "Ledrix"; }
    // The marketing version and the build version; this program has one version for both.
    std::string shortVersion() const;
    std::string buildVersion() const;

private:
    void indexFolder(const std::string& root);
    void reindex();
    const StringTable* table(const std::string& language, const std::string& name) const;

    std::vector<std::string> directories_;
    // file name -> path, first folder wins
    std::map<std::string, std::string> files_;
    // language -> file name -> path
    std::map<std::string, std::map<std::string, std::string>> localizedFiles_;
    std::vector<std::string> languages_;

    mutable std::mutex mutex_;
    std::string language_ = "en";
    mutable std::map<std::pair<std::string, std::string>, std::unique_ptr<StringTable>> tables_;
};

// A word of the platform's own controls (a search bar's "Cancel", the key panel's "space"), in the
// chosen language, read when the control shows it: the table "System" holds them under their
// English form.
std::string systemWord(const std::string& english);

} // namespace platform
