// Taking in a backup file handed over by another program (opened with Ledrix, or dropped on the
// window): it joins the backups of the documents folder and shows in the backup list.
#include "exchange/backup/backuper.h"

#include "store/debug_log.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"

#include <algorithm>

namespace ledrix {

namespace {

// The name comes from outside and becomes a path in the documents folder, beside the profiles
// database and the hidden profile folders.
bool isAcceptableBackupFileName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    const std::string extension = platform::pathExtension(name);
    const auto extensions = Backuper::extensions();
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end() &&
           platform::deletingPathExtension(name) != "";
}

} // namespace

bool Backuper::addBackupFronURL(const std::string& path) {
    const std::string name = platform::lastPathComponent(path);
    if (!isAcceptableBackupFileName(name)) {
        debugLog("Error: cannot take in the backup '" + name + "': not a backup file name.");
        return false;
    }
    auto& files = platform::FileManager::defaultManager();
    std::string error;
    auto contents = files.contentsAtPath(path, &error);
    if (!contents || !files.writeAtomically(platform::appendingPathComponent(backupPath(), name),
                                            *contents, &error)) {
        debugLog("Error: cannot take in the backup '" + name + "': " + error);
        return false;
    }
    return true;
}

} // namespace ledrix
