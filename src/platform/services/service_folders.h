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

} // namespace platform
