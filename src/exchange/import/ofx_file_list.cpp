// The import file list: the statement files of the documents folder with the facts remembered
// for them in the memory of files (keyed by the MD5 digest of each file's contents, so a file is
// read once whatever its name), and the files other programs hand over.
#include "exchange/import/ofx_file_logic.h"

#include "exchange/import/ofx_file_parser.h"
#include "exchange/import/ofx_statement_reader.h"
#include "exchange/import/ofx_transaction_loader.h"

#include "logic/accounts/balance_logic.h"
#include "logic/rules/hash_functions.h"
#include "store/balance.h"
#include "store/base_provider.h"
#include "store/database_provider.h"
#include "store/debug_log.h"
#include "store/disk_space.h"
#include "store/store_host.h"
#include "store/text_lookup.h"

#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace ledrix {
namespace {

std::string lowerAscii(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only the text after the last dot counts, in either case: "March.OFX" passes, "march.ofx.bak"
// does not.
bool hasStatementExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = lowerAscii(name.substr(dot + 1));
    return extension == "ofx" || extension == "qfx";
}

std::string documentsFolder() {
    return BaseProvider::documentsPath();
}

std::string documentPath(const std::string& name) {
    return platform::appendingPathComponent(documentsFolder(), name);
}

// Fills the list entry from its memory entry.
void fillFromMemory(OfxFile& file, const platform::PropertyListDictionary& entry,
                    BalanceLogic* accounts) {
    // Each fact is taken only if its key is present with the expected type; otherwise the file
    // keeps the value it already had.
    if (const auto* value = entry.find("dateStart"); value && value->asDate())
        file.setDateStart(*value->asDate());
    if (const auto* value = entry.find("dateEnd"); value && value->asDate())
        file.setDateEnd(*value->asDate());
    if (const auto* value = entry.find("accountId"); value && value->asString())
        file.setAccountId(*value->asString());
    // The memory holds the account's primary key, so the account has to be looked up again.
    // Without account logic the file's balance stays untouched.
    if (const auto* value = entry.find("balance"); value && value->asString() && accounts)
        file.setBalance(
            std::dynamic_pointer_cast<Balance>(accounts->getObject(*value->asString())));
    if (const auto* value = entry.find("imported"); value && value->asBoolean())
        file.setImported(*value->asBoolean());
}

// Gives null if the logic or its provider is missing; the callers go on and merely leave the
// accounts out.
std::shared_ptr<BalanceLogic> openAccounts() {
    auto logic = OfxFileLogic::openStoreLogic();
    auto store = logic ? logic->provider() : nullptr;
    return store ? store->getLogicForType<Balance>() : nullptr;
}

// The counterpart of fillFromMemory: the keys and value types of both must stay in step. Unknown
// facts are left out rather than stored empty, while "imported" is written in every case. The file
// name is stored but not read back by fillFromMemory, since an entry belongs to contents that may
// appear under another name.
platform::PropertyListDictionary memoryEntryOf(const OfxFile& file) {
    platform::PropertyListDictionary entry;
    entry.set("fileName", file.fileName());
    if (file.accountId() && !file.accountId()->empty())
        entry.set("accountId", *file.accountId());
    if (file.balance())
        entry.set("balance", file.balance()->primaryKey());
    if (file.dateStart())
        entry.set("dateStart", *file.dateStart());
    if (file.dateEnd())
        entry.set("dateEnd", *file.dateEnd());
    entry.set("imported", file.imported());
    return entry;
}

// Why a handed-over name is refused, none when it may become a statement file's name.
std::optional<std::string> refusalOfHandedOverName(const std::string& name) {
    if (auto refusal = platform::checkExternalName(name))
        return refusal;
    if (name.front() == '.')
        return std::string("the name begins with a dot");
    if (!hasStatementExtension(name))
        return std::string("it is not a statement file (.ofx or .qfx)");
    return std::nullopt;
}

// A file the reader would refuse, or one the disk has no room for, is refused before a byte of
// it is copied: the user hears why at once, and the documents folder stays as it was.
std::optional<std::string> refusalOfHandedOverSize(const std::string& path,
                                                   const std::string& folder, bool copied) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return "cannot read its size: " + error.message();
    // Shows the reason to the user and hands the same text back, so the caller can also log it and
    // pass it on. A size that cannot be read is returned without an alert.
    auto tell = [&](const std::string& message) {
        storeHost()->showErrorAlert(message);
        return message;
    };
    if (size > kMaximumOfxFileBytes) {
        std::string message = localizedString("HandedOverStatementTooLargeMessage");
        // A translation without the mark is shown as it is, without the file's name.
        if (auto mark = message.find("%@"); mark != std::string::npos)
            message.replace(mark, 2, platform::lastPathComponent(path));
        return tell(message);
    }
    // Room for the copy and a margin for the memory of read files written beside it.
    constexpr std::uintmax_t kMargin = 1u << 20;
    // Applies only to copies, as the caller passes false for a file it will move. If the free
    // space is unknown the file is let through. A file of 3 MiB needs 4 MiB free: 4194304 bytes
    // are enough, 4194303 are refused.
    const auto free = platform::FileManager::defaultManager().freeSpaceAtPath(folder);
    if (copied && free && *free < size + kMargin)
        return tell(diskFullMessage(size + kMargin, *free));
    return std::nullopt;
}

bool isInsideFolder(const std::string& path, const std::string& folder) {
    std::error_code ignored;
    const auto file = std::filesystem::weakly_canonical(path, ignored);
    const auto base = std::filesystem::weakly_canonical(folder, ignored);
    auto fileText = file.string(), baseText = base.string();
    // The closing slash makes the prefix test stop at a folder boundary: without it "/docs2/a.ofx"
    // would count as lying inside "/docs".
    if (!baseText.empty() && baseText.back() != '/')
        baseText += '/';
    return fileText.rfind(baseText, 0) == 0;
}

// The first free name of the documents folder for `name`: the name itself when it is neither
// listed nor taken, else base-N.ext counting from 0.
std::string freeDocumentName(const std::string& name, bool alwaysCount) {
    auto& files = platform::FileManager::defaultManager();
    auto taken = [&](const std::string& candidate) {
        return OfxFileLogic::checkExist(candidate) ||
               files.fileExistsAtPath(documentPath(candidate));
    };
    if (!alwaysCount && !taken(name))
        return name;
    // With "march.ofx" and "march-0.ofx" taken, the result is "march-1.ofx". The extension keeps
    // its spelling, so the new name is still listed as a statement.
    const std::string base = platform::deletingPathExtension(name);
    const std::string extension = platform::pathExtension(name);
    for (int counter = 0;; ++counter) {
        std::string candidate = base + "-" + std::to_string(counter) + "." + extension;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace

std::vector<std::string> OfxFileLogic::getArrayOfOfxFiles() {
    std::vector<std::string> names;
    auto listing =
        platform::FileManager::defaultManager().contentsOfDirectoryAtPath(documentsFolder());
    // A folder that cannot be listed gives the same empty result as one without statements.
    if (!listing)
        return names;
    for (const std::string& name : *listing)
        if (name != ".Data" && hasStatementExtension(name))
            names.push_back(name);
    return names;
}

int OfxFileLogic::countOfOFXFiles() {
    return static_cast<int>(getArrayOfOfxFiles().size());
}

// Opens no statement for its facts: a file with no memory entry is returned with its name alone.
// Use getArray to have such files read as well.
OfxFileLogic::Files OfxFileLogic::getArrayFromMemory() {
    Files files;
    auto accounts = openAccounts();
    const auto memory = OfxFileParser::getDictionaryOfHashs();
    for (const std::string& name : getArrayOfOfxFiles()) {
        auto file = std::make_shared<OfxFile>();
        file->setFileName(name);
        if (auto entry = OfxFileParser::getPreferenceForOFXFilePath(documentPath(name), memory))
            fillFromMemory(*file, *entry, accounts.get());
        files.push_back(std::move(file));
    }
    return files;
}

// Returns at once with the whole list, in which files not yet in the memory carry only their name.
// Those are then read one after another in the background, and the same OfxFile objects are filled
// in and handed to the completion. A final call with null tells that no more will come.
OfxFileLogic::Files
OfxFileLogic::getArray(std::function<void(std::shared_ptr<OfxFile>)> completion) {
    Files files;
    Files unknown;
    auto accounts = openAccounts();
    // The memory is read once for the whole list (each file's digest is looked up in it).
    const auto memory = OfxFileParser::getDictionaryOfHashs();
    for (const std::string& name : getArrayOfOfxFiles()) {
        auto file = std::make_shared<OfxFile>();
        file->setFileName(name);
        if (auto entry = OfxFileParser::getPreferenceForOFXFilePath(documentPath(name), memory))
            fillFromMemory(*file, *entry, accounts.get());
        else
            unknown.push_back(file);
        files.push_back(std::move(file));
    }
    // The completion is copied into the blocks because they run after getArray has returned. It is
    // called on the main queue, and an empty completion is allowed.
    auto deliver = [completion](std::shared_ptr<OfxFile> file) {
        if (completion)
            platform::Queue::main().async([completion, file] { completion(file); });
    };
    // The null end mark is sent here too, so a caller waiting for it is released even if nothing
    // had to be read.
    if (unknown.empty()) {
        deliver(nullptr);
        return files;
    }
    auto queue = platform::Queue::makeSerial("OfxFileLogic");
    // Held weakly so that the background work does not prolong the life of the account logic. If
    // it is gone by then, fillFromMemory gets null and skips the account lookup.
    std::weak_ptr<BalanceLogic> weakAccounts = accounts;
    for (const auto& file : unknown) {
        // The block holds the queue itself, which keeps the queue alive after this function has
        // dropped its own pointer.
        queue->async([file, deliver, weakAccounts, queue] {
            OfxTransactionLoader::getShortDopInfoAboutOFXFile(*file);
            const std::string path = documentPath(file->fileName());
            // Without a digest there is no key to store the facts under, so the file is still
            // delivered but will count as unknown again next time.
            if (const auto digest = HashFunctions::fileMD5(path)) {
                OfxFileParser::addEntriesToDictionaryOfHashs(
                    platform::PropertyListDictionary{{*digest, memoryEntryOf(*file)}});
                // Reads the entry back after storing it, so the delivered file shows what the
                // memory holds for these contents.
                if (auto entry = OfxFileParser::getPreferenceForOFXFilePath(path)) {
                    auto accounts = weakAccounts.lock();
                    fillFromMemory(*file, *entry, accounts.get());
                }
            }
            deliver(file);
        });
    }
    // The queue is serial, so this end mark runs after the blocks of the files queued above.
    queue->async([deliver, queue] { deliver(nullptr); });
    return files;
}

// Tells whether some listed file has contents the memory does not know, and stops at the first. A
// removed or renamed file is no change here, since entries are looked up by contents.
bool OfxFileLogic::changedListOfOFXFiles() {
    const auto memory = OfxFileParser::getDictionaryOfHashs();
    for (const std::string& name : getArrayOfOfxFiles())
        if (!OfxFileParser::getPreferenceForOFXFilePath(documentPath(name), memory))
            return true;
    return false;
}

// Splits the files into three groups: 0 for those not imported, 1 for imported ones whose period
// starts in the current month, 2 for the other imported ones. Each group keeps the order of the
// sort.
std::array<OfxFileLogic::Files, 3> OfxFileLogic::sortedCurrentMonthArray(const Files& files) {
    Files sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // Files without an end date come first, then the latest end date: 31 March, none, 30 April
        // becomes none, 30 April, 31 March. Two files without a date compare as equal, which the
        // sort requires and which keeps their listed order.
        if (!a->dateEnd() || !b->dateEnd())
            return !a->dateEnd() && b->dateEnd();
        return *a->dateEnd() > *b->dateEnd();
    });
    const platform::Calendar calendar = platform::Calendar::currentCalendar();
    const auto units = platform::CalendarUnit::year | platform::CalendarUnit::month;
    const auto today = calendar.components(units, platform::Date::now());
    std::array<Files, 3> groups;
    for (const auto& file : sorted) {
        if (!file->imported()) {
            groups[0].push_back(file);
            continue;
        }
        bool thisMonth = false;
        // The start date decides, not the end: a statement from 28 April to 27 May falls into
        // group 2 during May. An imported file without a start date goes there too.
        if (file->dateStart()) {
            const auto start = calendar.components(units, *file->dateStart());
            thisMonth = start.year == today.year && start.month == today.month;
        }
        groups[thisMonth ? 1 : 2].push_back(file);
    }
    return groups;
}

void OfxFileLogic::firstLoadOfOfxFiles() {
    auto& fileManager = platform::FileManager::defaultManager();
    // The existence of the memory file is the sign that this work was done before, so later calls
    // return here.
    if (fileManager.fileExistsAtPath(DatabaseProvider::mainOfxPreferensePath()))
        return;
    auto store = provider();
    std::vector<std::shared_ptr<Balance>> accounts;
    // Without a store the account list stays empty, and the files are still examined and recorded.
    if (store) {
        auto balances = store->getLogicForType<Balance>();
        for (std::int32_t kind : {Balance::kCash, Balance::kCreditCard})
            if (auto list = balances->getArrayByBalanceTypeShowDeletedRecords(kind, false))
                accounts.insert(accounts.end(), list->begin(), list->end());
    }
    platform::PropertyListDictionary entries;
    for (const std::string& name : getArrayOfOfxFiles()) {
        const std::string path = documentPath(name);
        // A file that cannot be read gets no entry; it is read again next time.
        const auto digest = HashFunctions::fileMD5(path);
        // Skips contents already met in this run, such as a second copy under another name, and
        // contents the memory already knows.
        if (!digest || entries.contains(*digest) ||
            OfxFileParser::getPreferenceForOFXFilePath(path))
            continue;
        OfxFile file;
        file.setFileName(name);
        const auto accountsCopy = accounts;
        OfxTransactionLoader::isImportedTransactionsInFile(file, &accountsCopy);
        entries.set(*digest, memoryEntryOf(file));
    }
    // Written even when empty: the memory file marks the first load as done.
    OfxFileParser::addEntriesToDictionaryOfHashs(entries);
}

// A file already missing from the folder counts as deleted, so the result is true and perform()
// still runs. The facts in the memory are not touched: if the same contents come back, they are
// recognised by their digest.
bool OfxFileLogic::deleteObject(const Record& record) {
    auto file = std::dynamic_pointer_cast<OfxFile>(record);
    if (!file || platform::checkExternalName(file->fileName()))
        return false;
    auto& files = platform::FileManager::defaultManager();
    const std::string path = documentPath(file->fileName());
    if (files.fileExistsAtPath(path)) {
        std::string error;
        if (!files.removeItemAtPath(path, &error)) {
            debugLog("cannot delete the statement file '" + file->fileName() + "': " + error);
            return false;
        }
    }
    perform();
    return true;
}

// Compares names exactly, including case, and lists the folder afresh on each call.
bool OfxFileLogic::checkExist(const std::string& name) {
    for (const std::string& listed : getArrayOfOfxFiles())
        if (listed == name)
            return true;
    return false;
}

// Takes in a file handed over by path and returns its name in the documents folder, which may
// differ from the one it came with. On failure it returns none, logs the reason and, if asked,
// stores it in the error argument. The checks run before anything is moved or copied, so a refusal
// leaves the folder unchanged.
std::optional<std::string> OfxFileLogic::handleDocumentOpenURL(const std::string& path,
                                                               std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        reason = "cannot take in the file '" + path + "': " + reason;
        debugLog(reason);
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    const std::string name = platform::lastPathComponent(path);
    if (auto refusal = refusalOfHandedOverName(name))
        return fail(*refusal);
    auto& files = platform::FileManager::defaultManager();
    if (!files.fileExistsAtPath(path) || files.isDirectoryAtPath(path))
        return fail("there is no such file");
    const std::string folder = documentsFolder();
    // The plain text comparison comes first; the canonical one also recognises the folder through
    // links or a differently written path. A file already there keeps its name and is neither
    // copied nor counted up.
    if (platform::deletingLastPathComponent(path) == folder ||
        std::filesystem::weakly_canonical(platform::deletingLastPathComponent(path)) ==
            std::filesystem::weakly_canonical(folder))
        return name; // already in the documents folder
    // A file in a subfolder of the documents folder is moved, so no second copy stays behind and
    // no extra room is asked for. One from elsewhere is copied, and its source stays in place.
    const bool inside = isInsideFolder(path, folder);
    if (auto refusal = refusalOfHandedOverSize(path, folder, !inside))
        return fail(*refusal);
    const std::string target = freeDocumentName(name, false);
    const std::string targetPath = documentPath(target);
    std::string reason;
    const bool done = inside ? files.moveItemAtPath(path, targetPath, &reason)
                             : files.copyItemAtPath(path, targetPath, &reason);
    if (!done)
        return fail(reason.empty() ? std::string("the copy failed") : reason);
    // The file is already in place, so a store that cannot be opened only skips perform() and does
    // not make the call fail.
    if (auto logic = openStoreLogic())
        logic->perform();
    return target;
}

bool OfxFileLogic::isStatementFileName(const std::string& name) {
    return hasStatementExtension(name);
}

// Always adds a number, even if the plain name is free: the first copy of "march.ofx" becomes
// "march-0.ofx". Unlike handleDocumentOpenURL, it gives no reason when it fails.
std::optional<std::string> OfxFileLogic::addCopyFromURL(const std::string& path) {
    const std::string name = platform::lastPathComponent(path);
    if (refusalOfHandedOverName(name))
        return std::nullopt;
    auto& files = platform::FileManager::defaultManager();
    auto bytes = files.contentsAtPath(path);
    if (!bytes)
        return std::nullopt;
    const std::string target = freeDocumentName(name, true);
    if (!files.writeAtomically(documentPath(target), *bytes))
        return std::nullopt;
    perform();
    return target;
}

// Keeps the given name and overwrites a statement that has it, where addCopyFromURL would pick a
// new name. Pass false for reload to add several files and call perform() once afterwards.
bool OfxFileLogic::addObjectFromURL(const std::string& path, bool reload) {
    const std::string name = platform::lastPathComponent(path);
    if (refusalOfHandedOverName(name))
        return false;
    auto& files = platform::FileManager::defaultManager();
    const std::string target = documentPath(name);
    // Only a statement may be replaced.
    if (files.fileExistsAtPath(target) && !checkExist(name))
        return false;
    // The source is read in full before the target is written, so a failed read leaves the old
    // statement as it was.
    auto bytes = files.contentsAtPath(path);
    if (!bytes || !files.writeAtomically(target, *bytes))
        return false;
    if (reload)
        perform();
    return true;
}

// For "march.ofx" this gives ".march.plist" in the documents folder. The plist extension keeps it
// out of getArrayOfOfxFiles.
std::string OfxFileLogic::createDopOfxFilePath(const OfxFile& file) {
    return documentsFolder() + "/." + platform::deletingPathExtension(file.fileName()) + ".plist";
}

} // namespace ledrix
