/*
 * Runs readers and writers of one cloud folder against each other, with several FileCoordinator
 * objects over the same folder acting as separate devices. A coordinator checks the path, guards
 * the item with a lock and hands the path, or in a batch an open descriptor, to an accessor; the
 * tests watch who waits, what the accessor sees and which paths never reach one. Signal and the
 * handler called before a wait put the threads into a fixed order. The rest covers replacing and
 * copying files without a coordinator, and CloudContainer's availability, stored setting and name
 * checks.
 */
#include "platform/services/file_coordinator.h"

#include "cloud_fixture.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using namespace platform;
using ledrix::test::CloudTest;
using ledrix::test::NoticeRecorder;

namespace {

class FileCoordinatorTest : public CloudTest {};

// One-shot signal between two threads.
class Signal {
public:
    // The flag is set under the lock and stays set, so a raise that comes before the wait is not
    // lost and later waits return at once.
    void raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        condition_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The condition is checked again on each wake-up, because a condition variable may wake
        // without being notified.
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
    // Each coordinator has a container object of its own, so the two share nothing in memory but
    // only the folder on disk, as two devices would.
    FileCoordinator reader(CloudContainer::make(cloud));
    FileCoordinator writer(CloudContainer::make(cloud));
    std::mutex eventsMutex;
    std::vector<std::string> events;
    // Called from both threads, hence the mutex around the list.
    auto note = [&](std::string event) {
        std::lock_guard lock(eventsMutex);
        events.push_back(std::move(event));
    };
    Signal readerInside, writerWaiting;
    // Called when the writer finds the item taken, before it waits. Raising the signal here is
    // what lets the reader finish, so the overlap is certain and does not depend on timing.
    writer.setWillWaitHandlerForTesting([&](const std::string&) {
        note("writer waits");
        writerWaiting.raise();
    });

    std::string readContents;
    std::thread readingDevice([&] {
        reader.coordinateReadingItemAtPath(
            inCloud("77.data"), FileCoordinator::ReadingOptions::WithoutChanges,
            [&](const std::string& path) {
                // Reports that the lock is held, then stays inside the read until the writer has
                // run into it.
                readerInside.raise();
                writerWaiting.wait();
                // The bytes are copied into the string within this statement, as the view refers
                // to a temporary that ends with it.
                readContents = stringView(*FileManager::defaultManager().contentsAtPath(path));
                note("reader done");
            });
    });
    // The writer must not start earlier, or it could get the item before the reader does.
    readerInside.wait();
    std::string error;
    const bool replaced = writer.coordinateWritingItemAtPath(
        inCloud("77.data"), FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            note("writer replaces");
            replaceItemAtPath(path, folder.path("staged.data"), &error);
        },
        &error);
    // Joined before the events and contents are compared, since the reading thread writes to both.
    readingDevice.join();

    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(events, (std::vector<std::string>{"writer waits", "reader done", "writer replaces"}));
    EXPECT_EQ(readContents, "old");
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(inCloud("77.data"))), "new");
    // Replacing uses up the staged file: by default it is gone afterwards.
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
            // The second read runs inside the first one's accessor on the same thread. If reads
            // excluded each other it could never be granted.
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
    // Both links lie inside the container but lead out of it, to files that exist. A refusal
    // therefore comes from the link and not from a missing target.
    ASSERT_EQ(::symlink(folder.path("outside.data").c_str(), inCloud("link.data").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path("outside-folder").c_str(), inCloud("linked").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        bool deleting;
        const char* reason;
    };
    // A path is refused for where it leads, even when it begins with the container's folder, as
    // "../outside.data" does. The container itself and its private folder are refused too.
    // Deleting a link is refused like reading it.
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
        // Refusal has three signs that must agree: a false result, an accessor that did not run,
        // and a message giving the reason.
        EXPECT_FALSE(done);
        EXPECT_FALSE(accessed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A batch only reads, so the deleting cases have no counterpart below.
        if (c.deleting)
            continue;
        // The same item read as a file by a batch, which opens it itself.
        FileCoordinator::ReadingBatch batch(coordinator);
        // Cleared so that the message from the first half cannot satisfy the check of the second.
        error.clear();
        EXPECT_FALSE(batch.coordinateReadingFileAtPath(
            c.path, [&](int, const struct stat&) { accessed = true; }, &error));
        EXPECT_FALSE(accessed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Guards against a delete that followed the link and removed its target.
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(folder.path("outside.data")));
}

TEST_F(FileCoordinatorTest, ABatchReadsOnlyPlainFilesAndNeverWaitsOnASpecialOne) {
    writeFile(inCloud("plain.data"), "ours");
    // The pipe and the folder carry ordinary item names, so only their kind can give them away.
    ASSERT_EQ(::mkfifo(inCloud("pipe.data").c_str(), 0600), 0);
    ::mkdir(inCloud("folder.data").c_str(), 0700);
    FileCoordinator coordinator(CloudContainer::make(cloud));
    FileCoordinator::ReadingBatch batch(coordinator);
    std::string contents;
    std::string error;
    ASSERT_TRUE(batch.coordinateReadingFileAtPath(
        inCloud("plain.data"),
        [&](int descriptor, const struct stat& status) {
            // The buffer takes the size from the status and is then cut to what was really read. A
            // failed read returns -1, which the lower bound of 0 keeps from turning into a huge
            // size.
            contents.resize(static_cast<std::size_t>(status.st_size));
            contents.resize(static_cast<std::size_t>(
                std::max<ssize_t>(::read(descriptor, contents.data(), contents.size()), 0)));
        },
        &error))
        << error;
    EXPECT_EQ(contents, "ours");
    // A pipe nobody writes into would hold an open that waits for a writer.
    for (const char* name : {"pipe.data", "folder.data"}) {
        SCOPED_TRACE(name);
        bool accessed = false;
        // The same batch goes on after each refusal, and the test would hang here if opening the
        // pipe waited for a writer.
        EXPECT_FALSE(batch.coordinateReadingFileAtPath(
            inCloud(name), [&](int, const struct stat&) { accessed = true; }, &error));
        EXPECT_FALSE(accessed);
        EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
    }
}

TEST_F(FileCoordinatorTest, AWriteForReplacingMayCreateTheItemAndItsFolders) {
    writeFile(folder.path("staged.data"), "first");
    FileCoordinator coordinator(CloudContainer::make(cloud));
    // Neither of the two folders exists yet. Writing for replacement accepts that, whereas reading
    // or deleting a missing item is refused.
    const std::string target = inCloud("Ledrix/.A1/9.data");
    std::string error;
    // Kept apart from the coordinator's result: the accessor returns nothing, so a failure inside
    // it has to be carried out by hand.
    bool replaced = false;
    ASSERT_TRUE(coordinator.coordinateWritingItemAtPath(
        target, FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) {
            // The accessor makes the folders itself, both levels in one call, before it moves the
            // file into place.
            replaced = FileManager::defaultManager().createDirectoryAtPath(
                           deletingLastPathComponent(path), true, &error) &&
                       replaceItemAtPath(path, folder.path("staged.data"), &error);
        },
        &error));
    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(target)), "first");
}

TEST_F(FileCoordinatorTest, AWriterWaitsOnlyForTheItemABatchIsReading) {
    ::mkdir(inCloud("Ledrix").c_str(), 0700);
    ::mkdir(inCloud("Ledrix/.A1").c_str(), 0700);
    for (const char* name : {"1.data", "2.data", "3.data"})
        writeFile(inCloud(std::string("Ledrix/.A1/") + name), "old");
    writeFile(folder.path("staged.data"), "new");
    FileCoordinator reader(CloudContainer::make(cloud));
    FileCoordinator writer(CloudContainer::make(cloud));
    std::vector<std::string> waitedFor;
    std::mutex waitedMutex;
    Signal writerWaiting;
    // Notes the name of the item waited for, then releases the reader, which sits inside 2.data
    // until this signal comes.
    writer.setWillWaitHandlerForTesting([&](const std::string& path) {
        {
            std::lock_guard lock(waitedMutex);
            waitedFor.push_back(lastPathComponent(path));
        }
        writerWaiting.raise();
    });

    Signal readingTwo, twoRead;
    std::string readTwo;
    std::thread readingDevice([&] {
        // One batch spans the three reads, but it must hold only the lock of the item being read.
        FileCoordinator::ReadingBatch batch(reader);
        auto read = [&](const char* name, const FileCoordinator::Accessor& accessor) {
            EXPECT_TRUE(batch.coordinateReadingItemAtPath(
                inCloud(std::string("Ledrix/.A1/") + name),
                FileCoordinator::ReadingOptions::WithoutChanges, accessor));
        };
        read("1.data", [](const std::string&) {});
        read("2.data", [&](const std::string& path) {
            readingTwo.raise();
            writerWaiting.wait();
            readTwo = stringView(*FileManager::defaultManager().contentsAtPath(path));
        });
        twoRead.raise();
        read("3.data", [](const std::string&) {});
    });
    // From here the reader is known to be inside 2.data, finished with 1.data and not yet at
    // 3.data.
    readingTwo.wait();
    auto replace = [&](const char* name) {
        std::string error;
        // Staged afresh for each call, because the replacement before it used the file up.
        writeFile(folder.path("staged.data"), "new");
        EXPECT_TRUE(writer.coordinateWritingItemAtPath(
            inCloud(std::string("Ledrix/.A1/") + name),
            FileCoordinator::WritingOptions::ForReplacing,
            [&](const std::string& path) {
                EXPECT_TRUE(replaceItemAtPath(path, folder.path("staged.data"), &error)) << error;
            },
            &error))
            << error;
    };
    replace("1.data"); // read earlier in the batch: free again
    replace("3.data"); // not read yet
    {
        // Checked while the reader is still held inside 2.data, so a batch that kept its earlier
        // locks, or took later ones in advance, would show here.
        std::lock_guard lock(waitedMutex);
        EXPECT_TRUE(waitedFor.empty());
    }
    replace("2.data"); // being read: waits for the reader
    twoRead.wait();
    readingDevice.join();

    // Exactly one wait, for the one item that was in use.
    EXPECT_EQ(waitedFor, std::vector<std::string>{"2.data"});
    // The reader got its contents before the waiting writer was let in.
    EXPECT_EQ(readTwo, "old");
    EXPECT_EQ(
        stringView(*FileManager::defaultManager().contentsAtPath(inCloud("Ledrix/.A1/2.data"))),
        "new");
    // The locks of every item live in one file of the container's own folder.
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(
                  inCloud(CloudContainer::kPrivateFolderName)),
              std::vector<std::string>{kItemLocksFileName});
}

TEST_F(FileCoordinatorTest, AReaderOfAFileBeingReplacedSeesTheOldOrTheNewFileWhole) {
    // Must remain a multiple of 4096, since the in-place writer always takes 4096 bytes from the
    // string. 65536 bytes make 16 such blocks.
    constexpr std::size_t kSize = 64 * 1024; // several blocks of each write
    constexpr int kRounds = 20;
    const std::string target = inCloud("big.data");
    // Our own writer replaces through a partial file; a writer that rewrites the file in place,
    // block by block, is kept from readers by the item's lock alone.
    auto replaceThroughPartialFile = [&](const std::string& path, const std::string& staged) {
        replaceItemAtPath(path, staged);
    };
    // Empties the file first and flushes after each block, so a reader that slipped in would find
    // a short file.
    auto rewriteInPlace = [](const std::string& path, const std::string& staged) {
        const std::string contents(
            stringView(*FileManager::defaultManager().contentsAtPath(staged)));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t at = 0; at < contents.size(); at += 4096)
            out.write(contents.data() + at, 4096).flush();
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&, const std::string&)> write;
    };
    const Case cases[] = {{"through a partial file", replaceThroughPartialFile},
                          {"in place", rewriteInPlace}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the target back to one letter, so the second case does not start from what the
        // first left behind.
        writeFile(target, std::string(kSize, 'a'));
        FileCoordinator reader(CloudContainer::make(cloud));
        FileCoordinator writer(CloudContainer::make(cloud));
        std::thread writingDevice([&] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string staged = folder.path("staged-" + std::to_string(round));
                // Each round fills the file with a letter of its own, from b in round 0 to u in
                // round 19, so a mixture of two rounds can be recognised.
                writeFile(staged, std::string(kSize, char('b' + round)));
                EXPECT_TRUE(writer.coordinateWritingItemAtPath(
                    target, FileCoordinator::WritingOptions::ForReplacing,
                    [&](const std::string& path) { c.write(path, staged); }));
            }
        });
        // A fixed number of reads on each side: each ends whatever way the locks fall.
        std::vector<std::string> torn;
        for (int batches = 0; batches < 20; ++batches) {
            FileCoordinator::ReadingBatch batch(reader);
            for (int read = 0; read < 8; ++read)
                batch.coordinateReadingItemAtPath(
                    target, FileCoordinator::ReadingOptions::WithoutChanges,
                    [&](const std::string& path) {
                        const std::string contents(
                            stringView(*FileManager::defaultManager().contentsAtPath(path)));
                        // A whole file has the full size and a single letter throughout. The size
                        // is compared first, which also keeps front() from being called on an
                        // empty string.
                        if (contents.size() != kSize ||
                            contents.find_first_not_of(contents.front()) != std::string::npos)
                            torn.push_back(std::to_string(contents.size()) + " bytes");
                    });
        }
        // The writer thread refers to this round's coordinator and case, so it must finish before
        // they go out of scope.
        writingDevice.join();
        EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, the first of "
                                  << (torn.empty() ? std::string() : torn.front());
    }
}

TEST_F(FileCoordinatorTest, AWriteInsideAReadOfTheSameItemDoesNotWaitForItself) {
    // A merge that finds a received change losing against a local twin deletes the change file
    // it is reading.
    writeFile(inCloud("loser.data"), "x");
    // The nested write goes through the same coordinator as the read around it, which is how it
    // can know the lock as its own. From another coordinator it would count as another device and
    // wait.
    FileCoordinator coordinator(CloudContainer::make(cloud));
    FileCoordinator otherDevice(CloudContainer::make(cloud));
    std::promise<bool> deleted;
    auto done = deleted.get_future();
    // Runs on its own thread so that a deadlock can be noticed from outside.
    std::thread parse([&] {
        FileCoordinator::ReadingBatch batch(coordinator);
        bool removed = false;
        batch.coordinateReadingItemAtPath(
            inCloud("loser.data"), FileCoordinator::ReadingOptions::WithoutChanges,
            [&](const std::string&) {
                coordinator.coordinateWritingItemAtPath(
                    inCloud("loser.data"), FileCoordinator::WritingOptions::ForDeleting,
                    [&](const std::string& path) { removed = ::unlink(path.c_str()) == 0; });
            });
        deleted.set_value(removed);
    });
    // A nested write that waited for its own read would never end, so the wait is limited to 20
    // seconds and becomes a failure instead of a hang.
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the nested write waits for its own read";
        parse.detach();
        return;
    }
    parse.join();
    EXPECT_TRUE(done.get());
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(inCloud("loser.data")));
    // The item's lock is free again for everyone.
    bool waited = false;
    // A lock left behind by the nested pair would make this device wait, and the handler would
    // record it.
    otherDevice.setWillWaitHandlerForTesting([&](const std::string&) { waited = true; });
    writeFile(folder.path("staged.data"), "again");
    // The item was deleted above, so this write creates it again.
    EXPECT_TRUE(otherDevice.coordinateWritingItemAtPath(
        inCloud("loser.data"), FileCoordinator::WritingOptions::ForReplacing,
        [&](const std::string& path) { replaceItemAtPath(path, folder.path("staged.data")); }));
    EXPECT_FALSE(waited);
}

TEST_F(FileCoordinatorTest, AFolderSwappedForALinkAfterItWasCheckedIsRefused) {
    ::mkdir(inCloud("Ledrix").c_str(), 0700);
    ::mkdir(inCloud("Ledrix/.A1").c_str(), 0700);
    writeFile(inCloud("Ledrix/.A1/1.data"), "ours");
    ::mkdir(folder.path("elsewhere").c_str(), 0700);
    // Has the same name as the real item, so a read that followed the link would succeed and
    // return "secret" rather than fail for want of a file.
    writeFile(folder.path("elsewhere/1.data"), "secret");
    FileCoordinator coordinator(CloudContainer::make(cloud));
    // Each read in a batch of its own: the coordinator remembers the folders it checked.
    auto read = [&](std::string* error) {
        // Stays empty when the read is refused, as the accessor never runs; an empty result below
        // therefore means a refusal.
        std::string contents;
        FileCoordinator::ReadingBatch batch(coordinator);
        batch.coordinateReadingItemAtPath(
            inCloud("Ledrix/.A1/1.data"), FileCoordinator::ReadingOptions::None,
            [&](const std::string& path) {
                contents = stringView(*FileManager::defaultManager().contentsAtPath(path));
            },
            error);
        return contents;
    };
    std::string error;
    EXPECT_EQ(read(&error), "ours") << error;
    // Another device swaps the checked folder for a link leading out of the container.
    ASSERT_EQ(::rename(inCloud("Ledrix/.A1").c_str(), folder.path("old-A1").c_str()), 0);
    // The path to the item is spelled as before; only the kind of its parent folder has changed.
    ASSERT_EQ(::symlink(folder.path("elsewhere").c_str(), inCloud("Ledrix/.A1").c_str()), 0);
    EXPECT_EQ(read(&error), "");
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // And a link higher up.
    ASSERT_EQ(::unlink(inCloud("Ledrix/.A1").c_str()), 0);
    ASSERT_EQ(::rename(folder.path("old-A1").c_str(), inCloud("Ledrix/.A1").c_str()), 0);
    // With the real folder back in place the item is readable again, so a refusal is not
    // remembered against the path.
    EXPECT_EQ(read(&error), "ours") << error;
    ASSERT_EQ(::rename(inCloud("Ledrix").c_str(), folder.path("old-Ledrix").c_str()), 0);
    ::mkdir(folder.path("elsewhere/.A1").c_str(), 0700);
    // The target has the same layout as the real folder, so the whole path resolves through the
    // link and only the check of the upper folder can stop it.
    writeFile(folder.path("elsewhere/.A1/1.data"), "secret");
    ASSERT_EQ(::symlink(folder.path("elsewhere").c_str(), inCloud("Ledrix").c_str()), 0);
    EXPECT_EQ(read(&error), "");
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

TEST_F(FileCoordinatorTest, ABatchNeverReadsThroughALinkThatReplacedAFolderItChecked) {
    ::mkdir(inCloud("Ledrix").c_str(), 0700);
    ::mkdir(inCloud("Ledrix/.A1").c_str(), 0700);
    writeFile(inCloud("Ledrix/.A1/1.data"), "ours 1");
    writeFile(inCloud("Ledrix/.A1/2.data"), "ours 2");
    ::mkdir(folder.path("elsewhere").c_str(), 0700);
    writeFile(folder.path("elsewhere/2.data"), "secret");
    FileCoordinator coordinator(CloudContainer::make(cloud));
    // Lives across both reads, so the second may build on the folder check made for the first.
    FileCoordinator::ReadingBatch batch(coordinator);
    auto read = [&](const std::string& name) {
        std::string contents;
        std::string error;
        const bool done = batch.coordinateReadingFileAtPath(
            inCloud("Ledrix/.A1/" + name),
            [&](int descriptor, const struct stat& status) {
                contents.resize(static_cast<std::size_t>(status.st_size));
                contents.resize(static_cast<std::size_t>(
                    std::max<ssize_t>(::read(descriptor, contents.data(), contents.size()), 0)));
            },
            &error);
        // Folds both outcomes into one string, so a refusal can be told from contents and its
        // reason is printed on failure.
        return done ? contents : "refused: " + error;
    };
    EXPECT_EQ(read("1.data"), "ours 1");
    // Within the batch, another device swaps the checked folder for a link leading out.
    ASSERT_EQ(::rename(inCloud("Ledrix/.A1").c_str(), folder.path("old-A1").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path("elsewhere").c_str(), inCloud("Ledrix/.A1").c_str()), 0);
    // Two outcomes are accepted: a refusal, or "ours 2" read from the folder that was checked.
    // Only the contents behind the link are wrong.
    EXPECT_NE(read("2.data"), "secret");
}

TEST(ItemReplacement, AMissingReplacementLeavesTheOriginal) {
    ledrix::test::TemporaryFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the next step looks at it.
    std::ofstream(folder.path("original")) << "kept";
    std::string error;
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("missing"), &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    ::mkdir(folder.path("a-folder").c_str(), 0700);
    // A folder cannot stand in for a file, and this too is refused with the original untouched.
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("a-folder"), &error));
    EXPECT_NE(error.find("not a file"), std::string::npos);
    EXPECT_EQ(stringView(*FileManager::defaultManager().contentsAtPath(folder.path("original"))),
              "kept");
}

TEST(ItemReplacement, AWriteStoppedBeforeItsRenameLeavesTheOldFileAndAPartialOne) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("original")) << "old";
    std::ofstream(folder.path("staged")) << "new";
    // Acts on the next partial write only, so the second replacement further down runs normally.
    interruptNextPartialWriteBeforeRenameForTesting();
    std::string error;
    EXPECT_FALSE(replaceItemAtPath(folder.path("original"), folder.path("staged"), &error));
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("original"))), "old");
    // The staged file outlives a failed attempt, which is what makes the retry below possible.
    EXPECT_TRUE(files.fileExistsAtPath(folder.path("staged")));
    std::vector<std::string> partial;
    // A folder that cannot be listed counts as empty here and then fails the size check.
    for (const auto& name :
         files.contentsOfDirectoryAtPath(folder.path()).value_or(std::vector<std::string>{}))
        if (isPartialFileName(name))
            partial.push_back(name);
    ASSERT_EQ(partial.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The name is a dot, the original's name and a marker.
    EXPECT_EQ(partial[0].rfind(".original.partial-", 0), 0u) << partial[0];
    // The partial file already has the full new contents, so the rename was the only step left.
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
    // With this option the staged file stays after the move and removing it becomes the caller's
    // job; by default it goes at once.
    EXPECT_TRUE(replaceItemAtPath(folder.path("original"), folder.path("staged"), &error,
                                  ReplaceFinish::ByCaller))
        << error;
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("original"))), "new");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("staged"))), "new");
    // Keeping the staged file must not mean leaving a partial one beside it.
    for (const auto& name :
         files.contentsOfDirectoryAtPath(folder.path()).value_or(std::vector<std::string>{}))
        EXPECT_FALSE(isPartialFileName(name)) << name;
}

TEST(ItemCopy, ACopyNeverReplacesAnExistingItem) {
    ledrix::test::TemporaryFolder folder;
    std::ofstream(folder.path("source")) << "copy";
    std::ofstream(folder.path("taken")) << "kept";
    std::string error;
    // Starts at a value that neither outcome uses, so the 0 checked below must have been written
    // by the call.
    int code = -1;
    EXPECT_TRUE(copyItemAtPath(folder.path("source"), folder.path("free"), &error, &code)) << error;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(copyItemAtPath(folder.path("source"), folder.path("taken"), &error, &code));
    // This code is how a caller can tell a name already taken from other failures.
    EXPECT_EQ(code, kFileWriteFileExistsError);
    EXPECT_FALSE(copyItemAtPath(folder.path("missing"), folder.path("other"), &error, &code));
    // A missing source fails with code 0, so 0 does not mean success; only the returned value
    // does.
    EXPECT_EQ(code, 0);
    auto& files = FileManager::defaultManager();
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("free"))), "copy");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("taken"))), "kept");
    EXPECT_EQ(stringView(*files.contentsAtPath(folder.path("source"))), "copy");
    // Source, free and taken: the failed copies left neither "other" nor a partial file behind.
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
    // An empty reason marks the case where the folder is usable, and the checks below derive the
    // expected availability from it.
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
        // For the usable folder this holds whatever the text is, because an empty string is found
        // in any string.
        EXPECT_NE(container->unavailableReason().find(c.reason), std::string::npos)
            << container->unavailableReason();
    }
}

TEST_F(CloudContainerTest, AFolderTheUserCannotWriteIsNotAvailable) {
    // Permission bits do not hold back the superuser, so the folder would count as writable and
    // the test would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anywhere";
    ::chmod(cloud.c_str(), 0500);
    // With mode 0500 the folder can be listed but not written to, and that is enough to make it
    // unavailable. The check does not stop the test on failure, so the permissions are restored
    // below in either case.
    EXPECT_FALSE(CloudContainer::make(cloud)->isAvailable());
    ::chmod(cloud.c_str(), 0700);
}

TEST_F(CloudContainerTest, ChangesOfAvailabilityAreNoticedOnTheMainQueue) {
    auto container = CloudContainer::make(cloud);
    // Listens for notices from this container alone, so changes in another one do not count.
    NoticeRecorder availability(kCloudContainerAvailabilityDidChangeNotification, container.get());
    container->startMonitoring();
    runUntilIdle();
    container->setForcedUnavailableForTesting(true);
    // The state changes at once, while the notice arrives only when the main queue runs.
    EXPECT_FALSE(container->isAvailable());
    runUntilIdle();
    EXPECT_EQ(availability.take().size(), 1u);
    container->setForcedUnavailableForTesting(false);
    runUntilIdle();
    // Taking the notices also empties the recorder, so this counts only the change back.
    EXPECT_EQ(availability.take().size(), 1u);

    // Nobody asks: the monitor notices the folder going away on its own.
    const std::string moved = folder.path("moved");
    // Moves the real folder away without telling the container.
    ASSERT_EQ(::rename(cloud.c_str(), moved.c_str()), 0);
    // One scan interval of virtual time is enough for the monitor to look again.
    advance(CloudContainer::kScanInterval);
    EXPECT_EQ(availability.take().size(), 1u);
    EXPECT_TRUE(availability.allOnMainThread());
    EXPECT_TRUE(FileManager::defaultManager().isDirectoryAtPath(moved)) << "nothing touched";
}

TEST_F(CloudContainerTest, TheDevicesFolderIsASettingThatLaterRunsRead) {
    // Drops the shared container so that the next call builds it from the settings.
    CloudContainer::resetDefaultContainer();
    EXPECT_FALSE(CloudContainer::defaultContainer()->isAvailable());
    CloudContainer::setDefaultFolder(cloud);
    EXPECT_EQ(CloudContainer::defaultContainer()->ubiquityContainerURL(), cloud);
    CloudContainer::resetDefaultContainer();
    // Both shared objects are discarded to imitate a new run, so the folder found below must come
    // from what was stored.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->stringForKey(CloudContainer::kFolderSettingKey),
              cloud);
    EXPECT_EQ(CloudContainer::defaultContainer()->folder(), cloud);

    // Clearing the folder removes the setting itself instead of storing an empty text.
    CloudContainer::setDefaultFolder(std::nullopt);
    EXPECT_FALSE(CloudContainer::defaultContainer()->isAvailable());
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults()->objectForKey(CloudContainer::kFolderSettingKey));
    // Leaves no shared container with this test's folder for the tests that follow.
    CloudContainer::resetDefaultContainer();
}

TEST_F(CloudContainerTest, NamesReadFromTheContainerAreCheckedBeforeTheyBecomePaths) {
    auto container = CloudContainer::make(cloud);
    // Each part must be a single plain name. A leading dot is allowed, as in ".accounts".
    auto good = container->itemPath({"Ledrix", ".accounts", "A1B2.data"});
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good.path, inCloud("Ledrix/.accounts/A1B2.data"));
    // The first two would climb out of the folder, the third would smuggle in another level, and
    // the empty one names nothing.
    for (const char* name : {"../x", "..", "a/b", ""}) {
        SCOPED_TRACE(name);
        auto refused = container->itemPath({"Ledrix", name});
        EXPECT_FALSE(refused);
        // A refused name carries no path, so a caller that forgot to check the result has nothing
        // usable to open.
        EXPECT_TRUE(refused.path.empty());
        EXPECT_NE(refused.error().find("refused"), std::string::npos) << refused.error();
    }
    container->setForcedUnavailableForTesting(true);
    // The name is fine here; the container's availability is a condition of its own.
    EXPECT_FALSE(container->itemPath({"Ledrix"}));
}

} // namespace
