/*
 * Works out the folders the services write to and picks unused file names in them. Folders the
 * user can move are looked up in order: the device setting, then for pictures and documents the
 * desktop's environment variable, then a default below the home or data folder. The paths are
 * computed anew on each call and nothing here creates the folders, so callers must do that before
 * claiming a name.
 */
#include "platform/services/service_folders.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// An unset key and an empty value both come back as "", so clearing a setting restores the
// default.
std::string setting(const char* key) {
    auto value = UserDefaults::standardUserDefaults()->stringForKey(key);
    return value ? *value : std::string();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME wins over the password database, and "/" is the last resort, so the result is never empty
// unless the database entry itself is.
std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

// With documents in "/data/ledrix/Documents" this gives "/data/ledrix".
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

// Fractions of a second are dropped, so two calls within one second give the same stamp. tm_year
// counts from 1900 and tm_mon from 0: 113 and 0 print as "201301".
std::string fileNameTimeStamp(double secondsSince1970) {
    std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

std::optional<std::string> claimFreeFileName(const std::string& folder, const std::string& stem,
                                             const std::string& extension, std::string* error) {
    for (int number = 1; number < 10000; ++number) {
        std::string name =
            stem + (number == 1 ? "" : " " + std::to_string(number)) + "." + extension;
        std::string path = appendingPathComponent(folder, name);
        // O_EXCL makes the check and the creation one step; testing for the file first would let
        // another process take the name in between.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number. A missing folder or a denied permission would
        // fail the same way for every number.
        if (errno != EEXIST) {
            if (error)
                *error = "cannot create '" + path + "': " + std::strerror(errno);
            return std::nullopt;
        }
    }
    if (error)
        *error = "no free file name in '" + folder + "'";
    return std::nullopt;
}

} // namespace platform
