#include "platform/services/file_coordinator.h"

#include "cloud_fixture.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <thread>

using namespace platform;
using ledrix::test::CloudTest;
using ledrix::test::NoticeRecorder;

namespace {

class FileCoordinatorTest : public CloudTest {};

// One-shot signal between two threads.
class Signal {
public:
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool raised_ = false;
};

TEST_F(FileCoordinatorTest, AReplaceWaitsWhileAnotherDeviceReads) {
    writeFile(inCloud("77.data"), "old");
    writeFile(folder.path("staged.data"), "new");
    FileCoordinator reader(CloudContainer::make(cloud));
    FileCoordinator writer(CloudContainer::make(cloud));
    std::mutex eventsMutex;
    std::vector<std::string> events;
    auto note = [&](std::string event) {
        std::lock_guard lock(eventsMutex);
        events.push_back(std::move(event));
    };
    Signal readerInside, writerWaiting;
    writer.setWillWaitHandlerForTesting([&](const std::string&) {
        note("writer waits");
        writerWaiting.raise();
    });

    std::string readContents;
    std::thread readingDevice([&] {
        reader.coordinateReadingItemAtPath(
            inCloud("77.data"), FileCoordinator::ReadingOptions::WithoutChanges,
            [&](const std::string& path) {
                readerInside.raise();
                writerWaiting.wait();
                readContents = stringView(*FileManager::defaultManager().contentsAtPath(path));
                note("reader done");
            });
    });
    readerInside.wait();
    std::string error;
    const bool replaced = writer.coordinateWritingItemAtPath(
        inCloud("77.data"), FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            note("writer replaces");
            replaceItemAtPath(path, folder.path("staged.data"), &error);
        },
        &error);
    readingDevice.join();

    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(events, (std::vector<std::string>{"writer waits", "reader done", "writer replaces"}));
    EXPECT_EQ(readContents, "old");
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(inCloud("77.data"))), "new");
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(folder.path("staged.data")));
}

TEST_F(FileCoordinatorTest, ReadersShareTheItem) {
    writeFile(inCloud("shared.data"), "x");
    FileCoordinator first(CloudContainer::make(cloud));
    FileCoordinator second(CloudContainer::make(cloud));
    bool waited = false;
    second.setWillWaitHandlerForTesting([&](const std::string&) { waited = true; });
    bool inner = false;
    first.coordinateReadingItemAtPath(
        inCloud("shared.data"), FileCoordinator::ReadingOptions::None, [&](const std::string&) {
            inner = second.coordinateReadingItemAtPath(inCloud("shared.data"),
                                                       FileCoordinator::ReadingOptions::None,
                                                       [](const std::string&) {});
        });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(waited);
}

TEST_F(FileCoordinatorTest, RefusedItemsNeverReachTheAccessor) {
    writeFile(folder.path("outside.data"), "secret");
    ::mkdir(folder.path("outside-folder").c_str(), 0700);
    writeFile(folder.path("outside-folder/x.data"), "secret");
    ASSERT_EQ(::symlink(folder.path("outside.data").c_str(), inCloud("link.data").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path("outside-folder").c_str(), inCloud("linked").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        bool deleting;
        const char* reason;
    };
    const Case cases[] = {
        {"a name leading out", inCloud("../outside.data"), false, "not inside the cloud folder"},
        {"a path elsewhere", folder.path("outside.data"), false, "not inside the cloud folder"},
        {"the container itself", cloud, false, "not inside the cloud folder"},
        {"a link to a file outside", inCloud("link.data"), false, "symbolic link"},
        {"a file through a linked folder", inCloud("linked/x.data"), false, "symbolic link"},
        {"deleting a link", inCloud("link.data"), true, "symbolic link"},
        {"the container's own files", inCloud(".ledrix-cloud/KeyValueStore.plist"), false,
         "own files"},
        {"a missing item to read", inCloud("missing.data"), false, "No such file"},
        {"a missing item to delete", inCloud("missing.data"), true, "No such file"},
    };
    FileCoordinator coordinator(CloudContainer::make(cloud));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool accessed = false;
        std::string error;
        auto accessor = [&](const std::string&) { accessed = true; };
        const bool done =
            c.deleting ? coordinator.coordinateWritingItemAtPath(
                             c.path, FileCoordinator::WritingOptions::ForDeleting, accessor, &error)
                       : coordinator.coordinateReadingItemAtPath(
                             c.path, FileCoordinator::ReadingOptions::None, accessor, &error);
        EXPECT_FALSE(done);
        EXPECT_FALSE(accessed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(folder.path("outside.data")));
}

TEST_F(FileCoordinatorTest, AWriteForReplacingMayCreateTheItemAndItsFolders) {
    writeFile(folder.path("staged.data"), "first");
    FileCoordinator coordinator(CloudContainer::make(cloud));
    const std::string target = inCloud("Ledrix/.A1/9.data");
    std::string error;
    bool replaced = false;
    ASSERT_TRUE(coordinator.coordinateWritingItemAtPath(
        target, FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            replaced = FileManager::defaultManager().createDirectoryAtPath(
                           deletingLastPathComponent(path), true, &error) &&
                       replaceItemAtPath(path, folder.path("staged.data"), &error);
        },
        &error));
    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(target)), "first");
}

TEST(ItemReplacement, AMissingReplacementLeavesTheOriginal) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("original")) << "kept";
    std::string error;
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("missing"), &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    ::mkdir(folder.path("a-folder").c_str(), 0700);
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("a-folder"), &error));
    EXPECT_NE(error.find("not a file"), std::string::npos);
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(folder.path("original"))),
              "kept");
}

TEST(ItemReplacement, AWriteStoppedBeforeItsRenameLeavesTheOldFileAndAPartialOne) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("original")) << "old";
    std::ofstream(folder.path("staged")) << "new";
    interruptNextPartialWriteBeforeRenameForTesting();
    std::string error;
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("staged"), &error));
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("original"))), "old");
    EXPECT_TRUE(files.fileExistsAtPath(folder.path("staged")));
    std::vector<std::string> partial;
    for (const auto& name :
         files.contentsOfDirectoryAtPath(folder.path()).value_or(std::vector<std::string>{}))
        if (isPartialFileName(name))
            partial.push_back(name);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].rfind(".original.partial-", 0), 0u) << partial[0];
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path(partial[0]))), "new");

    // The next write goes through.
    EXPECT_TRUE(replaceItemAtPath(folder.path("original"), folder.path("staged"), &error)) << error;
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("original"))), "new");
    EXPECT_FALSE(files.fileExistsAtPath(folder.path("staged")));
}

TEST(ItemReplacement, ABatchOfMovesLeavesTheReplacementsUntilTheCallerRemovesThem) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("original")) << "old";
    std::ofstream(folder.path("staged")) << "new";
    std::string error;
    EXPECT_TRUE(replaceItemAtPath(folder.path("original"), folder.path("staged"), &error,
                                  ReplaceFinish::ByCaller))
        << error;
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("original"))), "new");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("staged"))), "new");
    for (const auto& name :
         files.contentsOfDirectoryAtPath(folder.path()).value_or(std::vector<std::string>{}))
        EXPECT_FALSE(isPartialFileName(name)) << name;
}

TEST(ItemCopy, ACopyNeverReplacesAnExistingItem) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("source")) << "copy";
    std::ofstream(folder.path("taken")) << "kept";
    std::string error;
    int code = -1;
    EXPECT_TRUE(copyItemAtPath(folder.path("source"), folder.path("free"), &error, &code)) << error;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(copyItemAtPath(folder.path("source"), folder.path("taken"), &error, &code));
    EXPECT_EQ(code, kFileWriteFileExistsError);
    EXPECT_FALSE(copyItemAtPath(folder.path("missing"), folder.path("other"), &error, &code));
    EXPECT_EQ(code, 0);
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("free"))), "copy");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("taken"))), "kept");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("source"))), "copy");
    EXPECT_EQ(files.contentsOfDirectoryAtPath(folder.path())->size(), 3u);
}

class CloudContainerTest : public CloudTest {};

TEST_F(CloudContainerTest, AvailabilityFollowsTheFolder) {
    writeFile(folder.path("a-file"), "");
    struct Case {
        const char* name;
        std::optional<std::string> folder;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", cloud, ""},
        {"nothing set", std::nullopt, "no cloud folder is set"},
        {"a missing folder", folder.path("missing"), "cannot be reached"},
        {"a file", folder.path("a-file"), "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = CloudContainer::make(c.folder);
        EXPECT_EQ(container->isAvailable(), *c.reason == '\0');
        EXPECT_EQ(container->ubiquityContainerURL().has_value(), *c.reason == '\0');
        EXPECT_NE(container->unavailableReason().find(c.reason), std::string::npos)
            << container->unavailableReason();
    }
}

TEST_F(CloudContainerTest, AFolderTheUserCannotWriteIsNotAvailable) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anywhere";
    ::chmod(cloud.c_str(), 0500);
    EXPECT_FALSE(CloudContainer::make(cloud)->isAvailable());
    ::chmod(cloud.c_str(), 0700);
}

TEST_F(CloudContainerTest, ChangesOfAvailabilityAreNoticedOnTheMainQueue) {
    auto container = CloudContainer::make(cloud);
    NoticeRecorder availability(kCloudContainerAvailabilityDidChangeNotification, container.get());
    container->startMonitoring();
    runUntilIdle();
    container->setForcedUnavailableForTesting(true);
    EXPECT_FALSE(container->isAvailable());
    runUntilIdle();
    EXPECT_EQ(availability.take().size(), 1u);
    container->setForcedUnavailableForTesting(false);
    runUntilIdle();
    EXPECT_EQ(availability.take().size(), 1u);

    // Nobody asks: the monitor notices the folder going away on its own.
    const std::string moved = folder.path("moved");
    ASSERT_EQ(::rename(cloud.c_str(), moved.c_str()), 0);
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(availability.take().size(), 1u);
    EXPECT_TRUE(availability.allOnMainThread());
    EXPECT_TRUE(FileManager::defaultManager().isDirectoryAtPath(moved)) << "nothing touched";
}

TEST_F(CloudContainerTest, TheDevicesFolderIsASettingThatLaterRunsRead) {
    CloudContainer::resetDefaultContainer();
    EXPECT_FALSE(CloudContainer::defaultContainer()->isAvailable());
    CloudContainer::setDefaultFolder(cloud);
    EXPECT_EQ(CloudContainer::defaultContainer()->ubiquityContainerURL(), cloud);
    CloudContainer::resetDefaultContainer();
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->stringForKey(CloudContainer::kFolderSettingKey),
              cloud);
    EXPECT_EQ(CloudContainer::defaultContainer()->folder(), cloud);

    CloudContainer::setDefaultFolder(std::nullopt);
    EXPECT_FALSE(CloudContainer::defaultContainer()->isAvailable());
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults()->objectForKey(CloudContainer::kFolderSettingKey));
    CloudContainer::resetDefaultContainer();
}

TEST_F(CloudContainerTest, NamesReadFromTheContainerAreCheckedBeforeTheyBecomePaths) {
    auto container = CloudContainer::make(cloud);
    auto good = container->itemPath({"Ledrix", ".accounts", "A1B2.data"});
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good.path, inCloud("Ledrix/.accounts/A1B2.data"));
    for (const char* name : {"../x", "..", "a/b", ""}) {
        SCOPED_TRACE(name);
        auto refused = container->itemPath({"Ledrix", name});
        EXPECT_FALSE(refused);
        EXPECT_TRUE(refused.path.empty());
        EXPECT_NE(refused.error().find("refused"), std::string::npos) << refused.error();
    }
    container->setForcedUnavailableForTesting(true);
    EXPECT_FALSE(container->itemPath({"Ledrix"}));
}

} // namespace
