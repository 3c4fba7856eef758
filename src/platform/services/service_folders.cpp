#include "platform/services/service_folders.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::string setting(const char* key) {
    auto value = UserDefaults::standardUserDefaults()->stringForKey(key);
    return value ? *value : std::string();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

std::string serviceDataDirectory() {
    return deletingLastPathComponent(FileManager::defaultManager().documentsDirectory());
}

std::string mailOutboxDirectory() {
    std::string configured = setting(kMailOutboxFolderSetting);
    return configured.empty() ? appendingPathComponent(serviceDataDirectory(), "Outbox")
                              : configured;
}

std::string analyticsLogPath() {
    return appendingPathComponent(appendingPathComponent(serviceDataDirectory(), "Analytics"),
                                  "events.jsonl");
}

std::string picturesDirectory() {
    std::string configured = setting(kPhotoLibraryFolderSetting);
    if (!configured.empty())
        return configured;
    std::string desktop = environment("XDG_PICTURES_DIR");
    return desktop.empty() ? appendingPathComponent(homeDirectory(), "Pictures") : desktop;
}

std::string desktopDocumentsDirectory() {
    std::string configured = setting(kSavedDocumentsFolderSetting);
    if (!configured.empty())
        return configured;
    std::string desktop = environment("XDG_DOCUMENTS_DIR");
    return desktop.empty() ? homeDirectory() : desktop;
}

} // namespace platform
