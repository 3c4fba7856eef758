// Fixture of the cloud tests: one shared folder that two "devices" (containers with their own
// state) use, and a recorder of the notices they post.
#pragma once

#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/services/cloud_container.h"
#include "support/platform_fixture.h"
#include "support/temporary_folder.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace ledrix::test {

// Notices of one name (and object), with whether each came on the main thread.
class NoticeRecorder {
public:
    NoticeRecorder(const std::string& name, const void* object) {
        token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            name, object, nullptr, [this](const platform::Notification& notice) {
                std::lock_guard lock(mutex_);
                notices_.push_back(notice);
                allOnMainThread_ = allOnMainThread_ && platform::Queue::isMainThread();
            });
    }
    ~NoticeRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<platform::Notification> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }
    bool allOnMainThread() const {
        std::lock_guard lock(mutex_);
        return allOnMainThread_;
    }

private:
    platform::NotificationCenter::ObserverToken token_ = 0;
    mutable std::mutex mutex_;
    std::vector<platform::Notification> notices_;
    bool allOnMainThread_ = true;
};

// A folder in memory (/dev/shm) removed with everything in it at the end; its path is empty
// where the machine has no such place.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string pattern = "/dev/shm/ledrix-test-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~MemoryFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class CloudTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        cloud = folder.path("cloud");
        ::mkdir(cloud.c_str(), 0700);
    }

    std::string inCloud(const std::string& relative) const {
        return platform::appendingPathComponent(cloud, relative);
    }

    static void writeFile(const std::string& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }

    // Sets the file's modification time to `when`.
    static void touch(const std::string& path, platform::Date when) {
        struct timeval times[2];
        for (auto& time : times) {
            time.tv_sec = static_cast<time_t>(when.timeIntervalSince1970());
            time.tv_usec = 0;
        }
        ::utimes(path.c_str(), times);
    }

    TemporaryFolder folder;
    std::string cloud;
};

} // namespace ledrix::test
