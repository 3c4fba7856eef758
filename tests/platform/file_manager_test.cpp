// Files and folders: creation, copy and move rules, listing, atomic writes and their failures.
#include "platform/foundation/file_manager.h"

#include "platform/foundation/path.h"

#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using platform::Bytes;
using platform::bytesFromString;
using platform::FileManager;

// Exercises FileManager on real files, with a fresh fixture for each test. The write and read
// helpers go through the manager and take names relative to the temporary folder, while
// permissions asks the system directly, so modes are checked independently of the manager. After
// atomic writes, several tests count the folder's entries to show that no temporary file stays
// behind. The umask, the file-size limit and the signal handler belong to the whole process, so
// the tests that change them put them back for those that follow.
class FileManagerTest : public ::testing::Test {
protected:
    FileManager files;
    ledrix::test::TemporaryFolder folder;

    void write(const std::string& name, std::string_view text) {
        // ASSERT_TRUE returns from this helper only; the calling test carries on after a failed
        // write.
        ASSERT_TRUE(files.writeAtomically(folder.path(name), bytesFromString(text)));
    }
    std::string read(const std::string& name) {
        auto bytes = files.contentsAtPath(folder.path(name));
        // A marker instead of a dereferenced empty optional: a missing file then shows up as a
        // readable mismatch.
        return bytes ? std::string(platform::stringView(*bytes)) : "<missing>";
    }
    static unsigned permissions(const std::string& path) {
        // The struct keyword is needed because stat also names the function called next.
        struct stat info {};
        stat(path.c_str(), &info);
        // Keeps the nine read, write and execute bits and drops the file type, so results compare
        // directly with values such as 0600.
        return info.st_mode & 0777;
    }
};

TEST_F(FileManagerTest, TestsNeverTouchTheUsersDocuments) {
    auto& shared = FileManager::defaultManager();
    std::string documents = shared.documentsDirectory();
    // rfind with position 0 tries the start of the string only, so a result of 0 means "begins
    // with" and anything else is npos.
    EXPECT_EQ(documents.rfind(FileManager::temporaryDirectory(), 0), 0u) << documents;
    EXPECT_TRUE(shared.contentsOfDirectoryAtPath(documents)->empty());
}

TEST_F(FileManagerTest, DocumentsFolderIsCreatedForTheUserOnly) {
    // None of the folders below the temporary one exist yet, so the missing parents have to be
    // made as well.
    files.setDocumentsDirectory(folder.path("data/ledrix/Documents"));
    std::string documents = files.documentsDirectory();
    EXPECT_EQ(documents, folder.path("data/ledrix/Documents"));
    EXPECT_TRUE(files.isDirectoryAtPath(documents));
    EXPECT_EQ(permissions(documents), 0700u);

    std::string temporary = files.temporaryDirectory();
    EXPECT_TRUE(files.isDirectoryAtPath(temporary));
    EXPECT_EQ(permissions(temporary), 0700u);
    // Asking again must give the same folder, not a new one for each call.
    EXPECT_EQ(files.temporaryDirectory(), temporary);
}

TEST_F(FileManagerTest, CreateCopyMoveAndRemove) {
    std::string error;
    std::string deep = folder.path("a/b/c");
    // The false argument forbids making parents, and a and a/b are missing, so this fails where
    // the same path with true succeeds.
    EXPECT_FALSE(files.createDirectoryAtPath(deep, false, &error));
    EXPECT_NE(error.find("cannot create folder"), std::string::npos);
    ASSERT_TRUE(files.createDirectoryAtPath(deep, true));
    EXPECT_TRUE(files.createDirectoryAtPath(deep, true)); // already there is fine
    write("a/b/c/data.sql", "books");

    ASSERT_TRUE(files.copyItemAtPath(folder.path("a"), folder.path("copy")));
    EXPECT_EQ(read("copy/b/c/data.sql"), "books");
    EXPECT_FALSE(files.copyItemAtPath(folder.path("a"), folder.path("copy"), &error));
    EXPECT_NE(error.find("the target exists"), std::string::npos);

    write("other.sql", "other books");
    // A plain POSIX rename would silently replace the target file; the manager must refuse
    // instead.
    EXPECT_FALSE(
        files.moveItemAtPath(folder.path("other.sql"), folder.path("a/b/c/data.sql"), &error));
    EXPECT_EQ(read("a/b/c/data.sql"), "books"); // never replaced
    ASSERT_TRUE(files.moveItemAtPath(folder.path("other.sql"), folder.path("moved.sql")));
    EXPECT_FALSE(files.fileExistsAtPath(folder.path("other.sql")));
    EXPECT_EQ(read("moved.sql"), "other books");

    ASSERT_TRUE(files.removeItemAtPath(folder.path("a")));
    EXPECT_FALSE(files.fileExistsAtPath(folder.path("a")));
    EXPECT_FALSE(files.removeItemAtPath(folder.path("a"), &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
}

TEST_F(FileManagerTest, ListingIsSortedAndIncludesHiddenNames) {
    for (const char* name : {"b.ofx", ".accounts.sql", "A.qfx", "a.ofx"})
        write(name, "x");
    ASSERT_TRUE(files.createDirectoryAtPath(folder.path(".A1"), false));
    auto names = files.contentsOfDirectoryAtPath(folder.path());
    ASSERT_TRUE(names);
    // The order is by byte value: '.' is 46, 'A' is 65 and 'a' is 97. So ".A1" precedes
    // ".accounts.sql", and "A.qfx" precedes "a.ofx".
    EXPECT_EQ(*names,
              (std::vector<std::string>{".A1", ".accounts.sql", "A.qfx", "a.ofx", "b.ofx"}));
    std::string error;
    EXPECT_FALSE(files.contentsOfDirectoryAtPath(folder.path("missing"), &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(FileManagerTest, SizeDateAndFreeSpace) {
    write("f", "12345");
    EXPECT_EQ(files.fileSizeAtPath(folder.path("f")), 5u);
    auto modified = files.modificationDateAtPath(folder.path("f"));
    ASSERT_TRUE(modified);
    // 1.5e9 seconds after 1970 falls in July 2017. A present-day time counted from 2001 by mistake
    // would be about 0.98e9 smaller and fall below it.
    EXPECT_GT(modified->timeIntervalSince1970(), 1.5e9); // the file system's time, not the clock's
    EXPECT_GT(files.freeSpaceAtPath(folder.path()).value_or(0), 0u);
    EXPECT_FALSE(files.fileSizeAtPath(folder.path("none")));
    EXPECT_FALSE(files.modificationDateAtPath(folder.path("none")));
}

TEST_F(FileManagerTest, AtomicWriteReplacesAndKeepsPermissions) {
    write("settings.plist", "old");
    EXPECT_EQ(permissions(folder.path("settings.plist")), 0600u);
    // 0640 differs from the 0600 of a newly written file, so finding it after the second write
    // shows that the mode came from the replaced file.
    chmod(folder.path("settings.plist").c_str(), 0640);
    write("settings.plist", "new");
    EXPECT_EQ(read("settings.plist"), "new");
    EXPECT_EQ(permissions(folder.path("settings.plist")), 0640u);
    EXPECT_EQ(files.contentsOfDirectoryAtPath(folder.path())->size(), 1u); // no leftovers
}

TEST_F(FileManagerTest, InterruptedAtomicWriteLeavesTheOldFile) {
    write("database.sql", "old contents");
    // Hands over 9 bytes and then reports failure, so there is partial output that must not reach
    // the target.
    auto half = [](const FileManager::WriteFunction& write) {
        write("new conte", 9);
        return false;
    };
    std::string error;
    EXPECT_FALSE(files.writeAtomically(folder.path("database.sql"), half, &error));
    EXPECT_NE(error.find("could not be produced"), std::string::npos);
    EXPECT_EQ(read("database.sql"), "old contents");

    auto throwing = [](const FileManager::WriteFunction& write) -> bool {
        write("new", 3);
        throw std::runtime_error("export failed");
    };
    // The producer's exception passes through to the caller, and the cleanup must still happen:
    // the old text stays and the folder holds one entry.
    EXPECT_THROW(files.writeAtomically(folder.path("database.sql"), throwing), std::runtime_error);
    EXPECT_EQ(read("database.sql"), "old contents");
    EXPECT_EQ(files.contentsOfDirectoryAtPath(folder.path())->size(), 1u);
}

TEST_F(FileManagerTest, AtomicWriteOnAFullDiskFailsAndLeavesTheOldFile) {
    write("database.sql", "old contents");
    // A file-size limit makes the write fail part way, as a full disk does.
    struct rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    // By default SIGXFSZ ends the process. Ignored, it lets the oversized write return an error
    // that the manager can report.
    auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. The 100000 bytes written below go well past 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    bool written = files.writeAtomically(folder.path("database.sql"), Bytes(100000, 'x'), &error);
    // Limit and handler are restored before the expectations, so that a failing one cannot leave
    // them in force for later output or tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot write '" + folder.path("database.sql") + "'"), std::string::npos);
    EXPECT_EQ(read("database.sql"), "old contents");
    EXPECT_EQ(files.contentsOfDirectoryAtPath(folder.path())->size(), 1u);
}

TEST_F(FileManagerTest, AtomicWriteIntoAMissingFolderIsAnError) {
    std::string error;
    EXPECT_FALSE(files.writeAtomically(folder.path("missing/x"), bytesFromString("x"), &error));
    EXPECT_NE(error.find("missing/x"), std::string::npos);
}

} // namespace

namespace {

// Sets the process's umask for one test and puts it back.
class UmaskScope {
public:
    // umask sets the new mask and returns the old one, so this single call both applies and saves.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    // Runs as well when an ASSERT leaves the test early.
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST_F(FileManagerTest, StartMakesAnExistingDocumentsFolderPrivateAndNewFoldersArePrivate) {
    // With 022 a folder asked for as 0755 really gets 0755. A stricter inherited mask such as 077
    // would give 0700 by itself and hide a manager that sets no mode.
    UmaskScope umask(022);
    const std::string documents = folder.path("data/Documents");
    ASSERT_EQ(::mkdir(folder.path("data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(documents.c_str(), 0755), 0);
    files.setDocumentsDirectory(documents);

    // The folder already exists with mode 0755, so this call has to tighten it, not just create
    // it.
    ASSERT_TRUE(files.prepareDocumentsDirectory());

    EXPECT_EQ(permissions(documents), 0700u);
    ASSERT_TRUE(files.createDirectoryAtPath(documents + "/.KEY/Attachments/2013", true));
    ASSERT_TRUE(files.createDirectoryAtPath(documents + "/.Temp", false));
    // One call above made three nested folders. Each is checked, since setting the mode on the
    // last alone would leave its parents open to others.
    for (const char* made : {"/.KEY", "/.KEY/Attachments", "/.KEY/Attachments/2013", "/.Temp"})
        EXPECT_EQ(permissions(documents + made), 0700u) << made;
    ASSERT_TRUE(FileManager::createPrivateFile(documents + "/.KEY/database.sql"));
    EXPECT_EQ(permissions(documents + "/.KEY/database.sql"), 0600u);
    EXPECT_FALSE(FileManager::createPrivateFile(documents + "/.KEY/database.sql"))
        << "an existing file is never taken over";
}

TEST_F(FileManagerTest, CopiesArePrivateWhateverTheSourcesMode) {
    UmaskScope umask(022);
    {
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before its mode is changed and it is copied.
        std::ofstream(folder.path("statement.ofx")) << "<OFX>";
        std::filesystem::create_directories(folder.path("shared/photos"));
        std::ofstream(folder.path("shared/photos/receipt.png")) << "png";
    }
    ::chmod(folder.path("statement.ofx").c_str(), 0644);
    ::chmod(folder.path("shared").c_str(), 0755);
    ::chmod(folder.path("shared/photos").c_str(), 0775);
    ::chmod(folder.path("shared/photos/receipt.png").c_str(), 0664);
    // The target is relative to the link's own folder, so the copied link points to the copied
    // receipt.
    std::filesystem::create_symlink("receipt.png", folder.path("shared/photos/latest"));

    ASSERT_TRUE(files.copyItemAtPath(folder.path("statement.ofx"), folder.path("copy.ofx")));
    ASSERT_TRUE(files.copyItemAtPath(folder.path("shared"), folder.path("copied")));

    EXPECT_EQ(read("copy.ofx"), "<OFX>");
    EXPECT_EQ(read("copied/photos/receipt.png"), "png");
    EXPECT_EQ(permissions(folder.path("copy.ofx")), 0600u);
    EXPECT_EQ(permissions(folder.path("copied")), 0700u);
    EXPECT_EQ(permissions(folder.path("copied/photos")), 0700u);
    EXPECT_EQ(permissions(folder.path("copied/photos/receipt.png")), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("copied/photos/latest")))
        << "a link is copied as a link, never followed";
}

TEST_F(FileManagerTest, StartRemovesOnlyStaleTemporariesOfInterruptedWrites) {
    const std::string documents = folder.path("Documents");
    files.setDocumentsDirectory(documents);
    files.documentsDirectory();
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    // The removed names have a leading dot, a name, another dot and six letters or digits, and are
    // old. The kept ones each miss one part: age, the leading dot, the name before the suffix
    // (".hidden"), or the suffix length ("toolong7" has eight).
    const Case cases[] = {
        {".SettingsData.plist.a1B2c3", true, true},
        {"/.KEY/.SettingsData.plist.Zz9yX8", true, true},
        {"/.KEY/deeper/.receipt.png.q1w2e3", true, true},
        {"/.KEY/.SettingsData.plist.a1B2c4", false, false}, // maybe still being written
        {"/.KEY/SettingsData.plist", true, false},
        {"/.KEY/.hidden", true, false},
        {"/.KEY/.name.toolong7", true, false},
        {"/../.Preferences.plist.k9L8m7", true, true}, // beside the documents folder
    };
    for (const Case& c : cases) {
        // A name with a leading slash is appended as it stands, which lets "/../" step out to the
        // folder beside the documents; other names get a slash first.
        std::string path =
            std::string(c.name).front() == '/' ? documents + c.name : documents + "/" + c.name;
        ASSERT_TRUE(files.createDirectoryAtPath(platform::deletingLastPathComponent(path), true));
        std::ofstream(path) << "partial";
        if (c.old) {
            // The time is set back after the stream has closed, because writing the text would
            // renew it. Five minutes must count as stale, and a file just made must not.
            const auto then =
                std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
            std::filesystem::last_write_time(path, then);
        }
    }

    ASSERT_TRUE(files.prepareDocumentsDirectory());

    for (const Case& c : cases) {
        std::string path =
            std::string(c.name).front() == '/' ? documents + c.name : documents + "/" + c.name;
        // Checks both directions: stale temporaries are gone, and everything else is still there.
        EXPECT_EQ(files.fileExistsAtPath(path), !c.removed) << c.name;
    }
}

} // namespace
