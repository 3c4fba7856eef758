// Feeds arbitrary bytes to the backup reader as a backup file in a documents folder of its own:
// the check must describe it or refuse it, and a restore of what the check accepted may write
// only the profile folder of the backup's key and the settings file, never anything beside them
// or outside the documents folder, and must never crash, hang or leak.
#include "exchange/backup/backuper.h"

#include "platform/foundation/file_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox() {
    static const fs::path root = [] {
        fs::path folder =
            fs::temp_directory_path() / ("ledrix-backup-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Documents");
        platform::FileManager::defaultManager().setDocumentsDirectory(
            (folder / "Documents").string());
        return folder;
    }();
    return root;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path documents = sandbox() / "Documents";
    const fs::path backup = documents / "Fuzz_20130116100000.back";
    {
        std::ofstream out(backup, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    auto info = ledrix::Backuper::checkFileForBackup(backup.string());
    if (info && info->accountPrimaryKey) {
        ledrix::Backuper::restoreBackup(*info);
        std::set<std::string> allowed = {backup.filename().string(), ".Temp", ".settings.plist",
                                         "." + *info->accountPrimaryKey};
        for (const std::string& name : namesIn(documents)) {
            if (!allowed.count(name))
                std::abort(); // the restore wrote beside the profile folder
        }
        if (namesIn(sandbox()) != std::set<std::string>{"Documents"})
            std::abort(); // the restore wrote outside the documents folder
        for (const auto& entry : fs::recursive_directory_iterator(documents)) {
            if (entry.is_symlink())
                std::abort(); // a restored entry became a link
        }
    }

    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(documents)) {
        if (entry.path() != backup)
            fs::remove_all(entry.path(), ignored);
    }
    return 0;
}
