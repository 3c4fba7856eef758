#include "exchange/backup/backuper.h"

#include "exchange/backup/database_repair.h"

#include "logic/rules/string_methods.h"
#include "store/database_recovery.h"
#include "store/debug_log.h"
#include "store/disk_space.h"
#include "store/record_keys.h"
#include "store/staged_restore.h"
#include "store/store_host.h"
#include "store/text_lookup.h"
#include "store/user_account.h"

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/uuid.h"
#include "platform/uikit/application.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace ledrix {

namespace {

// Keeps the screen on while a backup is written or restored, on every exit alike. The idle
// timer belongs to the application object, which is the main thread's.
class ScreenKeptOn {
public:
    ScreenKeptOn() { setIdleTimerDisabled(true); }
    ~ScreenKeptOn() { setIdleTimerDisabled(false); }
    ScreenKeptOn(const ScreenKeptOn&) = delete;
    ScreenKeptOn& operator=(const ScreenKeptOn&) = delete;

private:
    static void setIdleTimerDisabled(bool disabled) {
        auto apply = [disabled] {
            platform::Application::sharedApplication().setIdleTimerDisabled(disabled);
        };
        if (platform::Queue::isMainThread())
            apply();
        else
            platform::Queue::main().async(apply);
    }
};

namespace fs = std::filesystem;

constexpr std::size_t kMaximumEntryNameLength = 4096;
constexpr std::uint64_t kMaximumInfoEntrySize = 1u << 20;
constexpr std::size_t kCopyBlock = 64 * 1024;
// What a restore takes at most. A real profile holds its books, its settings and its attachments:
// some hundreds of files and rarely a gigabyte; the limits leave a wide margin above that and
// refuse a crafted backup before it fills the disk or the folder.
constexpr std::uint64_t kMaximumRestoredEntries = 10000;
constexpr std::uint64_t kMaximumRestoredBytes = 8ull << 30;
constexpr std::uint64_t kMaximumSettingsEntrySize = 1u << 20;
// Room left beside what a restore writes, for the journal of the books' first open.
constexpr std::uint64_t kRestoreSpaceMargin = 4u << 20;

// Creation, check and restore share the scratch folder and must not overlap.
std::recursive_mutex& backupMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex hostMutex;
std::shared_ptr<BackupHost>& hostSlot() {
    static std::shared_ptr<BackupHost> host = std::make_shared<BackupHost>();
    return host;
}

Backuper::FreeSpaceFunction& freeSpaceSlot() {
    static Backuper::FreeSpaceFunction function;
    return function;
}

struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::optional<std::size_t> readSome(int fd, void* data, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        ssize_t got = ::read(fd, static_cast<char*>(data) + total, size - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool writeHeader(int fd, const std::string& name, std::uint64_t size) {
    std::string header = name + "\n" + std::to_string(size) + "\n";
    return writeAll(fd, header.data(), header.size());
}

// A failed write of the backup file, with the file system's cause (errno as the write left it).
BackupFailure writeFailure() {
    const int cause = errno;
    return BackupFailure{"Could not create backup file", std::strerror(cause),
                         isDiskFullError(cause)};
}

std::optional<BackupFailure> addBytes(int out, const std::string& name, const std::string& bytes) {
    if (!writeHeader(out, name, bytes.size()) || !writeAll(out, bytes.data(), bytes.size()))
        return writeFailure();
    return std::nullopt;
}

// One file as one entry. The size in the header is the one taken when the file was opened and
// exactly that many bytes follow it, so a file that grows meanwhile cannot shift the entries
// behind it; one that shrinks fails the backup.
std::optional<BackupFailure> addFile(int out, const std::string& path, const std::string& name) {
    FileDescriptor in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return BackupFailure{"Could not create backup file", ""};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (!writeHeader(out, name, size))
        return writeFailure();
    std::vector<char> buffer(kCopyBlock);
    std::uint64_t left = size;
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBlock));
        auto got = readSome(in.fd, buffer.data(), want);
        if (!got || *got == 0)
            return BackupFailure{"Could not create backup file",
                                 "'" + path + "' could not be read to its end"};
        if (!writeAll(out, buffer.data(), *got))
            return writeFailure();
        left -= *got;
    }
    return std::nullopt;
}

// Files beside the books that are no part of them: SQLite's journals of the live file (a copy
// taken mid-write would be played back into the snapshot on restore), a damaged original kept
// by a repair, and a rebuild in progress.
bool isBackupExcludedFile(const std::string& name) {
    const std::string books = Backuper::kDatabaseFileName;
    if (name.rfind(books, 0) == 0 && name.size() > books.size()) {
        const std::string rest = name.substr(books.size());
        if (rest == "-journal" || rest == "-wal" || rest == "-shm" ||
            rest.rfind(".damaged", 0) == 0)
            return true;
    }
    return name.rfind("repairedDatabase.sql", 0) == 0;
}

} // namespace

bool Backuper::isProfileScratchFile(const std::string& name) {
    return name == "LedrixExport.pdf" || name == "demo.ofx" || name == ".localiCloudDatabase.sql" ||
           (name.size() > 8 && name.compare(name.size() - 8, 8, ".ofx.tmp") == 0);
}

bool Backuper::isProfileScratchFolder(const std::string& name) {
    return name == "SyncFilesSend" || name == "SyncFilesReceive";
}

namespace {

// The consistent copy of the books that a backup writes out: a name of its own in the scratch
// folder (other work keeps copies of the books there too), readable by the user only while it
// exists, and removed with its journal however the backup ends.
class BackupSnapshot {
public:
    BackupSnapshot()
        : path_(platform::appendingPathComponent(
              Backuper::tempPath(), "backupSnapshot-" + platform::newUuidString() + ".sql")) {}
    ~BackupSnapshot() {
        std::error_code ignored;
        for (const char* suffix : {"", "-journal"})
            fs::remove(path_ + suffix, ignored);
    }
    BackupSnapshot(const BackupSnapshot&) = delete;
    BackupSnapshot& operator=(const BackupSnapshot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::optional<BackupFailure> addPath(int out, const std::string& folder,
                                     const std::string& entryPrefix) {
    std::error_code error;
    fs::directory_iterator items(folder, error);
    if (error)
        return BackupFailure{"Could not create backup file", ""};
    for (const fs::directory_entry& item : items) {
        const std::string path = item.path().string();
        const std::string itemName = item.path().filename().string();
        const std::string entryName = entryPrefix + "/" + itemName;
        std::error_code statusError;
        fs::file_status status = item.symlink_status(statusError);
        if (statusError || fs::is_symlink(status))
            continue; // links never pull in other files
        if (fs::is_directory(status)) {
            if (Backuper::isProfileScratchFolder(itemName))
                continue;
            if (auto failure = addPath(out, path, entryName))
                return failure;
        } else if (!fs::is_regular_file(status) || isBackupExcludedFile(itemName) ||
                   Backuper::isProfileScratchFile(itemName)) {
            continue;
        } else if (itemName == Backuper::kDatabaseFileName) {
            BackupSnapshot snapshot;
            std::string snapshotError;
            if (!Backuper::copyDatabaseFrom(path, snapshot.path(), &snapshotError)) {
                const std::string full = sqlite3_errstr(SQLITE_FULL);
                const bool diskFull = snapshotError.size() >= full.size() &&
                                      snapshotError.compare(snapshotError.size() - full.size(),
                                                            full.size(), full) == 0;
                return BackupFailure{snapshotError, "", diskFull};
            }
            if (auto failure = addFile(out, snapshot.path(), entryName))
                return failure;
        } else if (auto failure = addFile(out, path, entryName)) {
            return failure;
        }
    }
    return std::nullopt;
}

// Reads one header line: at most `limit` bytes before the line feed.
std::optional<std::string> readLine(int fd, std::size_t limit) {
    std::string line;
    char c = 0;
    while (true) {
        auto got = readSome(fd, &c, 1);
        if (!got || *got == 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        if (line.size() >= limit)
            return std::nullopt;
        line += c;
    }
}

std::optional<std::uint64_t> readSize(int fd) {
    auto line = readLine(fd, 20);
    if (!line || line->empty())
        return std::nullopt;
    std::uint64_t size = 0;
    auto [end, error] = std::from_chars(line->data(), line->data() + line->size(), size);
    if (error != std::errc() || end != line->data() + line->size())
        return std::nullopt;
    return size;
}

std::optional<std::string> readBytes(int fd, std::uint64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    auto got = readSome(fd, bytes.data(), bytes.size());
    if (!got || *got != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> stringFor(const platform::PropertyListDictionary& dictionary,
                                     std::string_view key) {
    const auto* value = dictionary.find(key);
    if (!value || !value->asString())
        return std::nullopt;
    return *value->asString();
}

void fillFromInfo(BackupFileInfo& info, const std::string& bytes) {
    platform::PropertyListValue root;
    try {
        root = platform::propertyListFromData(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const platform::PropertyListError&) {
        return;
    }
    const auto* dictionary = root.asDictionary();
    if (!dictionary)
        return;
    if (const auto* date = dictionary->find("creationDate"); date && date->asDate())
        info.creationDate = *date->asDate();
    info.accountPrimaryKey = stringFor(*dictionary, "accountPrimaryKey");
    info.accountName = stringFor(*dictionary, "accountName");
    info.accountPassword = stringFor(*dictionary, "accountPassword");
    info.accountHashPassword = stringFor(*dictionary, "accountHashPassword");
    info.accountEmail = stringFor(*dictionary, "accountEmail");
    if (const auto* verifier = dictionary->find("accountPasswordVerifier"))
        info.accountPasswordVerifier = PasswordVerifier::fromPropertyList(*verifier);
    if (const auto* autoCreated = dictionary->find("autoCreated");
        autoCreated && autoCreated->asBoolean())
        info.autoCreated = *autoCreated->asBoolean();
}

// The path inside the profile folder that an entry names, or none when the entry may not be
// restored: only "/.KEY/..." and the older "/KEY/..." of the backup's own key, with every
// component a plain name.
std::optional<std::string> profileRelativePath(const std::string& name, const std::string& key) {
    std::string rest;
    for (const std::string& prefix : {"/." + key + "/", "/" + key + "/"}) {
        if (name.rfind(prefix, 0) == 0) {
            rest = name.substr(prefix.size());
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = rest.find('/', start);
        std::string component =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos)
            return std::nullopt;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return rest;
}

// What the headers of a backup announce, read without its contents.
struct BackupContents {
    bool wellFormed = false;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool settingsTooLarge = false;
};

// Walks the entry headers, seeking over their contents; stops as soon as a limit is passed.
BackupContents surveyBackup(const std::string& backupFile) {
    BackupContents contents;
    FileDescriptor in(::open(backupFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0)
        return contents;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    bool first = true;
    while (true) {
        const auto at = ::lseek(in.fd, 0, SEEK_CUR);
        if (at < 0)
            return contents;
        if (static_cast<std::uint64_t>(at) == fileSize) {
            contents.wellFormed = !first;
            return contents;
        }
        auto name = readLine(in.fd, kMaximumEntryNameLength);
        auto size = name ? readSize(in.fd) : std::nullopt;
        if (!size)
            return contents;
        const auto body = ::lseek(in.fd, 0, SEEK_CUR);
        if (body < 0 || *size > fileSize - static_cast<std::uint64_t>(body))
            return contents; // announces more than the file holds
        if (!first) {
            ++contents.entries;
            contents.bytes += *size;
            if (*name == Backuper::kSettingsEntryName && *size > kMaximumSettingsEntrySize)
                contents.settingsTooLarge = true;
            if (contents.entries > kMaximumRestoredEntries ||
                contents.bytes > kMaximumRestoredBytes || contents.settingsTooLarge) {
                contents.wellFormed = true;
                return contents;
            }
        }
        first = false;
        if (::lseek(in.fd, static_cast<off_t>(*size), SEEK_CUR) < 0)
            return contents;
    }
}

// Writes exactly `size` bytes of the backup into a new file; never replaces or follows anything.
// A failed write leaves its errno in `writeError`.
bool extractEntry(int in, const std::string& target, std::uint64_t size, int& writeError) {
    std::string error;
    if (!platform::FileManager::defaultManager().createDirectoryAtPath(
            fs::path(target).parent_path().string(), true, &error)) {
        writeError = errno;
        return false;
    }
    FileDescriptor out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        writeError = errno;
        return false;
    }
    std::vector<char> buffer(kCopyBlock);
    std::uint64_t left = size;
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBlock));
        auto got = readSome(in, buffer.data(), want);
        if (!got || *got != want)
            return false;
        if (!writeAll(out.fd, buffer.data(), want)) {
            writeError = errno;
            return false;
        }
        left -= want;
    }
    if (::fsync(out.fd) != 0) {
        writeError = errno;
        return false;
    }
    return true;
}

// Reads the whole backup into `staging`; false at the first entry that is not acceptable or at
// an end of the file inside an entry.
bool extractBackup(const std::string& backupFile, const std::string& key,
                   const std::string& staging, int& writeError) {
    FileDescriptor in(::open(backupFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    auto firstName = readLine(in.fd, kMaximumEntryNameLength);
    if (!firstName || *firstName != Backuper::kInfoEntryName)
        return false;
    auto infoSize = readSize(in.fd);
    if (!infoSize || *infoSize > kMaximumInfoEntrySize)
        return false;
    auto infoBytes = readBytes(in.fd, *infoSize);
    if (!infoBytes)
        return false;
    BackupFileInfo inner;
    fillFromInfo(inner, *infoBytes);
    if (inner.accountPrimaryKey != key)
        return false;

    bool sawSettings = false;
    while (true) {
        char probe = 0;
        auto got = readSome(in.fd, &probe, 1);
        if (!got)
            return false;
        if (*got == 0)
            return true;
        if (::lseek(in.fd, -1, SEEK_CUR) < 0)
            return false;
        auto name = readLine(in.fd, kMaximumEntryNameLength);
        if (!name)
            return false;
        auto size = readSize(in.fd);
        if (!size)
            return false;
        std::string target;
        if (*name == Backuper::kSettingsEntryName && !sawSettings) {
            sawSettings = true;
            target = platform::appendingPathComponent(staging, "settings.plist");
        } else if (auto relative = profileRelativePath(*name, key)) {
            target = platform::appendingPathComponent(
                platform::appendingPathComponent(staging, "profile"), *relative);
        } else {
            return false;
        }
        if (!extractEntry(in.fd, target, *size, writeError))
            return false;
    }
}

// What the user hears after a restore whose books had to be repaired on the way.
std::string restoredBackupRepairMessage(std::uint64_t lostRows) {
    if (lostRows == 0)
        return localizedString("RestoredBackupRepairedMessage");
    return localizedCountedString("RestoredBackupRepairLostRowsMessage",
                                  static_cast<std::int64_t>(lostRows));
}

} // namespace

void setBackupHost(std::shared_ptr<BackupHost> host) {
    std::lock_guard lock(hostMutex);
    hostSlot() = host ? std::move(host) : std::make_shared<BackupHost>();
}

std::shared_ptr<BackupHost> backupHost() {
    std::lock_guard lock(hostMutex);
    return hostSlot();
}

void Backuper::setFreeSpaceFunction(FreeSpaceFunction function) {
    std::lock_guard lock(backupMutex());
    freeSpaceSlot() = std::move(function);
}

std::string Backuper::backupPath() {
    return platform::FileManager::defaultManager().documentsDirectory();
}

std::string Backuper::tempPath() {
    std::string path = platform::appendingPathComponent(backupPath(), ".Temp");
    platform::FileManager::defaultManager().createDirectoryAtPath(path, true);
    return path;
}

std::string Backuper::backupFileName(const std::string& profileName, platform::Date now) {
    platform::DateFormatter formatter;
    formatter.setDateFormat("yyyyMMddHHmmss");
    std::string name = profileName;
    std::replace(name.begin(), name.end(), ' ', '_');
    return StringMethods::sanitizeFileNameString(name + "_" + formatter.stringFromDate(now) + "." +
                                                 backupExtension());
}

// Names carry the time to the second only: a second backup of the profile (or of another profile
// of the same name) within that second gets a number behind the time instead of replacing the
// first one.
static std::string unusedBackupFileName(const std::string& name) {
    std::error_code error;
    const auto taken = [&](const std::string& candidate) {
        return fs::exists(fs::symlink_status(
            platform::appendingPathComponent(Backuper::backupPath(), candidate), error));
    };
    if (!taken(name))
        return name;
    const std::string stem = platform::deletingPathExtension(name);
    const std::string extension = platform::pathExtension(name);
    for (int number = 2;; ++number) {
        std::string candidate = stem + "_" + std::to_string(number) + "." + extension;
        if (!taken(candidate))
            return candidate;
    }
}

std::optional<BackupFailure> Backuper::createBackup(const UserAccount& profile, bool autoCreated) {
    return createBackupWithName(
        unusedBackupFileName(backupFileName(profile.name(), platform::Date::now())), profile,
        autoCreated);
}

std::optional<BackupFailure> Backuper::createBackupWithName(const std::string& name,
                                                            const UserAccount& profile,
                                                            bool autoCreated) {
    std::lock_guard lock(backupMutex());
    ScreenKeptOn screenOn;
    const std::string fileName = StringMethods::sanitizeFileNameString(name);
    auto profileFolder = profile.accountPath();
    if (!profileFolder || fileName.empty() || fileName == "." || fileName == "..")
        return BackupFailure{"Could not create backup file", ""};

    const std::uint64_t folderSize = calculateDirectorySize(*profileFolder);
    std::optional<std::uint64_t> freeSpace =
        freeSpaceSlot() ? freeSpaceSlot()(*profileFolder)
                        : platform::FileManager::defaultManager().freeSpaceAtPath(*profileFolder);
    // Twice the folder's size must be free (compared without overflowing 64 bits).
    if (!freeSpace || *freeSpace / 2 < folderSize)
        return BackupFailure{localizedString("BackupNoFreeSpaceExceptionName"),
                             localizedString("BackupNoFreeSpaceExceptionMessage")};

    const std::string target = platform::appendingPathComponent(backupPath(), fileName);
    const std::string partial = platform::appendingPathComponent(tempPath(), fileName + ".partial");
    std::error_code ignored;
    fs::remove(partial, ignored);
    std::optional<BackupFailure> failure;
    try {
        FileDescriptor out(
            ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0)
            return writeFailure();

        platform::PropertyListDictionary info;
        info.set("creationDate", platform::Date::now());
        info.set("accountPrimaryKey", profile.primaryKey());
        info.set("accountName", profile.name());
        info.set("accountEmail", profile.email());
        info.set("autoCreated", autoCreated);
        if (auto verifier = profile.passwordVerifierForRecord())
            info.set("accountPasswordVerifier", verifier->propertyListDictionary());
        platform::PropertyListData xml = platform::dataFromPropertyList(
            platform::PropertyListValue(std::move(info)), platform::PropertyListFormat::Xml);
        failure = addBytes(out.fd, kInfoEntryName, std::string(xml.begin(), xml.end()));

        const std::string settings =
            platform::appendingPathComponent(backupPath(), kSettingsEntryName);
        std::error_code statusError;
        if (!failure && fs::is_regular_file(fs::symlink_status(settings, statusError)))
            failure = addFile(out.fd, settings, kSettingsEntryName);
        if (!failure)
            failure = addPath(out.fd, *profileFolder, "/." + profile.primaryKey());
        if (!failure && ::fsync(out.fd) != 0)
            failure = writeFailure();
    } catch (const std::exception& exception) {
        failure = BackupFailure{"CreateBackupException", exception.what()};
    }
    if (!failure) {
        std::error_code error;
        fs::rename(partial, target, error);
        if (error)
            failure = BackupFailure{"Could not create backup file", error.message()};
        // The backup exists only once the rename is durable: before, a power cut could leave
        // it as the partial file, which the next start removes.
        else
            platform::FileManager::syncFolder(backupPath());
    }
    fs::remove(partial, ignored);
    if (failure && failure->diskFull) {
        // Said in words, with the room the backup needs (about the profile folder's size).
        const auto left =
            freeSpaceSlot()
                ? freeSpaceSlot()(*profileFolder)
                : platform::FileManager::defaultManager().freeSpaceAtPath(*profileFolder);
        failure->name = localizedString("BackupNoFreeSpaceExceptionName");
        failure->reason = diskFullMessage(folderSize, left.value_or(0));
    }
    return failure;
}

std::optional<BackupFileInfo> Backuper::checkFileForBackup(const std::string& path) {
    std::lock_guard lock(backupMutex());
    FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return std::nullopt;
    auto name = readLine(in.fd, kMaximumEntryNameLength);
    if (!name || *name != kInfoEntryName)
        return std::nullopt;
    auto size = readSize(in.fd);
    if (!size)
        return std::nullopt;
    BackupFileInfo info;
    info.filePath = path;
    info.fileName = platform::lastPathComponent(path);
    if (*size <= kMaximumInfoEntrySize) {
        std::string bytes(static_cast<std::size_t>(*size), '\0');
        auto got = readSome(in.fd, bytes.data(), bytes.size());
        if (got) {
            bytes.resize(*got);
            fillFromInfo(info, bytes);
        }
    }
    struct stat status {};
    if (::fstat(in.fd, &status) == 0)
        info.fileSize = static_cast<std::uint64_t>(status.st_size);
    return info;
}

std::vector<BackupFileInfo> Backuper::getBackupFileInfoList() {
    std::vector<BackupFileInfo> list;
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(backupPath(), error)) {
        std::string extension = item.path().extension().string();
        if (extension != ".back" && extension != ".bak")
            continue;
        std::error_code statusError;
        if (!item.is_regular_file(statusError))
            continue;
        if (auto info = checkFileForBackup(item.path().string()))
            list.push_back(std::move(*info));
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        double left = a.creationDate ? a.creationDate->timeIntervalSince1970() : -1e300;
        double right = b.creationDate ? b.creationDate->timeIntervalSince1970() : -1e300;
        return left > right;
    });
    return list;
}

std::optional<BackupFileInfo> Backuper::lastBackup() {
    auto list = getBackupFileInfoList();
    if (list.empty())
        return std::nullopt;
    return list.front();
}

bool Backuper::restoreBackup(const BackupFileInfo& info) {
    return restoreBackup(info, {});
}

bool Backuper::restoreBackup(const BackupFileInfo& info,
                             const std::function<bool()>& beforeReplacing) {
    std::lock_guard lock(backupMutex());
    ScreenKeptOn screenOn;
    if (!info.filePath || !info.accountPrimaryKey || !isPathSafeKey(*info.accountPrimaryKey))
        return false;
    const std::string& key = *info.accountPrimaryKey;
    // Refused before anything is written: a backup beyond what a profile ever holds, or one the
    // disk has no room for.
    const BackupContents contents = surveyBackup(*info.filePath);
    if (!contents.wellFormed)
        return false;
    if (contents.entries > kMaximumRestoredEntries || contents.bytes > kMaximumRestoredBytes ||
        contents.settingsTooLarge) {
        debugLog("cannot restore backup '" + *info.filePath + "': it holds " +
                 std::to_string(contents.entries) + " entries of " +
                 std::to_string(contents.bytes) + " bytes or more");
        storeHost()->showErrorAlert(localizedString("BackupBeyondLimitsMessage"));
        return false;
    }
    const std::uint64_t needed = contents.bytes + kRestoreSpaceMargin;
    const auto freeSpace = [] {
        return freeSpaceSlot()
                   ? freeSpaceSlot()(backupPath())
                   : platform::FileManager::defaultManager().freeSpaceAtPath(backupPath());
    };
    if (const auto available = freeSpace(); available && *available < needed) {
        storeHost()->showErrorAlert(diskFullMessage(needed, *available));
        return false;
    }
    const std::string staging = platform::appendingPathComponent(
        tempPath(), StagedRestore::kScratchPrefix + platform::newUuidString());
    std::error_code ignored;
    // Gone however the restore ends, unless it was stopped between its renames (as a kill would
    // leave it, for the next start to finish).
    struct StagingCleanup {
        std::string path;
        bool keep = false;
        ~StagingCleanup() {
            std::error_code ignore;
            if (!keep)
                fs::remove_all(path, ignore);
        }
    } cleanup{staging};
    StagedRestore staged(staging);
    try {
        if (!platform::FileManager::defaultManager().createDirectoryAtPath(staging, false) ||
            !staged.holdScratchFolder())
            return false;
        int writeError = 0;
        if (!extractBackup(*info.filePath, key, staging, writeError)) {
            if (isDiskFullError(writeError))
                storeHost()->showErrorAlert(diskFullMessage(needed, freeSpace().value_or(0)));
            return false;
        }

        const std::string stagedProfile =
            platform::appendingPathComponent(staging, StagedRestore::kProfileFolderName);
        platform::FileManager::defaultManager().createDirectoryAtPath(stagedProfile, true);
        const std::string database =
            platform::appendingPathComponent(stagedProfile, kDatabaseFileName);
        if (fs::exists(database, ignored) && !DatabaseRepair::testIntegritye(database)) {
            std::uint64_t lostRows = 0;
            if (!DatabaseRepair::repairDatabase(database, &lostRows)) {
                storeHost()->showErrorAlert(localizedString("CantRepearedDatabaseMessage"));
                return false;
            }
            // The restore goes on with what could be saved, never as if nothing had happened:
            // the user hears that the backup was repaired and how many records it lost (the
            // damaged original moves in beside the books).
            storeHost()->showErrorAlert(restoredBackupRepairMessage(lostRows));
        }

        // From here on the restore rolls forward, whenever it is cut short.
        if (!staged.commit(key))
            return false;
        if (beforeReplacing && !beforeReplacing())
            return false;
        backupHost()->closeProfileDatabaseIfOpen(key);
        switch (staged.swapIn(key)) {
        case StagedRestore::Swap::Completed:
            break;
        case StagedRestore::Swap::Interrupted:
            cleanup.keep = true;
            return false;
        case StagedRestore::Swap::Failed:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    backupHost()->makeProfileCurrent(key);
    return true;
}

int Backuper::removeStaleScratchFiles(double minimumAge) {
    std::lock_guard lock(backupMutex());
    // A restore killed once its restored copy was complete is finished first; one that cannot be
    // finished keeps its scratch folder, which holds the books.
    StagedRestore::finishInterruptedRestores();
    const std::string scratch = platform::appendingPathComponent(backupPath(), ".Temp");
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(scratch, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool restore = name.rfind(StagedRestore::kScratchPrefix, 0) == 0;
        const bool ours = restore || name.rfind("backupSnapshot-", 0) == 0 ||
                          (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0);
        std::error_code itemError;
        if (!ours)
            continue;
        // A restore's folder tells by its lock whether a restore still runs in it, so an
        // abandoned one goes at once; the other scratch files go once old enough.
        const auto changed = it->last_write_time(itemError);
        if (!restore &&
            (itemError || std::chrono::duration<double>(now - changed).count() < minimumAge))
            continue;
        if (restore && StagedRestore::mustKeepScratchFolder(it->path().string()))
            continue;
        if (fs::remove_all(it->path(), itemError) > 0 && !itemError)
            ++removed;
    }
    return removed;
}

void Backuper::removeBackup(const BackupFileInfo& info) {
    if (!info.filePath)
        return;
    std::error_code ignored;
    fs::remove(*info.filePath, ignored);
}

bool Backuper::copyDatabaseFrom(const std::string& source, const std::string& destination,
                                std::string* error) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    auto fail = [&](const char* text) {
        if (error)
            *error = text;
        if (from)
            sqlite3_close_v2(from);
        if (to)
            sqlite3_close_v2(to);
        return false;
    };
    // A write of the store cut short by a crash is rolled back first; a read-only connection
    // could not, and would refuse the file.
    recoverInterruptedWrite(source);
    // A connection of its own reads one consistent state even while the store writes.
    if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
        return fail("CreateBackupException. Can't open database");
    std::error_code ignored;
    fs::remove(destination, ignored);
    // The copy holds the whole books: it is made readable by the user only before SQLite
    // writes a byte into it (SQLite gives its journal the same mode).
    {
        FileDescriptor made(::open(destination.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.fd < 0 || ::fchmod(made.fd, 0600) != 0)
            return fail("CreateBackupException. Can't open database");
    }
    if (sqlite3_open_v2(destination.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
        return fail("CreateBackupException. Can't open database");
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return fail("CreateBackupException. Can't backup database");
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_OK) {
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const std::string text =
            std::string("CreateBackupException. Can't backup database: ") + sqlite3_errstr(rc);
        return fail(text.c_str());
    }
    sqlite3_close_v2(from);
    from = nullptr;
    if (sqlite3_close_v2(to) != SQLITE_OK) {
        to = nullptr;
        return fail("CreateBackupException. Can't backup database");
    }
    return true;
}

std::uint64_t Backuper::calculateDirectorySize(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError) && !it->is_symlink(statusError)) {
            auto size = it->file_size(statusError);
            if (!statusError)
                total += size;
        }
    }
    return total;
}

} // namespace ledrix
