// The cloud status flags: independent bits that the cloud parts raise and lower and that the
// profile screen's status line and the sync indicator show. One set for the whole application,
// changed from any queue (each change is one atomic step); a registered redraw runs on the main
// queue after a change.
//
//   increaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);   // a pass found downloads
//   decreaseStatusiCloudSync(kCloudStatusChangeFilesDownloading);   // everything is here
#pragma once

#include <cstdint>
#include <functional>

namespace ledrix {

inline constexpr std::uint32_t kCloudStatusOff = 1;
inline constexpr std::uint32_t kCloudStatusRestoreWaiting = 2;
inline constexpr std::uint32_t kCloudStatusProfilesDownloading = 4;
inline constexpr std::uint32_t kCloudStatusChangeFilesDownloading = 8;
inline constexpr std::uint32_t kCloudStatusProfileReadFailed = 16;
inline constexpr std::uint32_t kCloudStatusChangeFileReadFailed = 32;

std::uint32_t statusiCloudSync();
void setStatusiCloudSync(std::uint32_t flags);
// Adds the flag's bits; nothing (no redraw) when they are all set already.
void increaseStatusiCloudSync(std::uint32_t flag);
// Clears the flag's bits; nothing (no redraw) when none was set.
void decreaseStatusiCloudSync(std::uint32_t flag);
// The redraw of the sync indicator (the application delegate's refreshSyncIndicator).
void setCloudStatusRedraw(std::function<void()> redraw);

} // namespace ledrix
