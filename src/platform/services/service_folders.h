// Where the platform services keep what they write outside the books: the mail outbox and the
// usage log sit beside the documents folder (never inside it, so backups and the cloud never
// carry mail or logs), and the desktop's own pictures and documents folders serve the photo
// album and unprinted PDFs.
//
//   std::string outbox = platform::mailOutboxDirectory();   // ".../ledrix/Outbox"
//   std::string album = platform::picturesDirectory();      // $XDG_PICTURES_DIR or ~/Pictures
//
// Each can be set by a device setting (user defaults) named below; tests set them to folders of
// their own.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Device settings (user defaults keys) that move the folders.
inline constexpr const char* kMailOutboxFolderSetting = "MailOutboxFolder";
inline constexpr const char* kPhotoLibraryFolderSetting = "PhotoLibraryFolder";
inline constexpr const char* kSavedDocumentsFolderSetting = "SavedDocumentsFolder";

// The folder that holds the documents folder.
std::string serviceDataDirectory();
// "Outbox" beside the documents folder, or the setting.
std::string mailOutboxDirectory();
// "Analytics/events.jsonl" beside the documents folder.
std::string analyticsLogPath();
// The photo library: the setting, else $XDG_PICTURES_DIR, else ~/Pictures.
std::string picturesDirectory();
// Where unprinted PDFs go: the setting, else $XDG_DOCUMENTS_DIR, else the home folder.
std::string desktopDocumentsDirectory();

// "20130116-100000" for `date` in the local time zone: sorts by time in a file name.
std::string fileNameTimeStamp(double secondsSince1970);

// Claims a new file "<stem>.<extension>" in `folder` (then "<stem> 2.<extension>", ...): the
// name is created empty with O_EXCL, so no existing file is ever replaced and two callers never
// share one. The path, or empty with `error` set.
std::optional<std::string> claimFreeFileName(const std::string& folder, const std::string& stem,
                                             const std::string& extension,
                                             std::string* error = nullptr);

} // namespace platform
