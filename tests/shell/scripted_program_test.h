// A fixture that runs the real program, headless, on a script of tests/shell/scripts, with its
// documents folder in a temporary folder of the test.
#pragma once

#include "store/account_data_provider.h"
#include "store/settings_handler.h"
#include "store/user_account.h"
#include "store/user_account_logic.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keychain.h"

#include "support/data_store_fixture.h"
#include "support/temporary_folder.h"
#include "support/view_tree_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ledrix::test {

class ScriptedProgramTest : public DataStoreTest {
protected:
    std::string documents() const { return folder.path("Documents"); }
    std::string booksPath() const {
        return documents() + "/." + kDefaultProfileKey + "/database.sql";
    }

    // Runs the program on the script (of tests/shell/scripts, or at an absolute path), with the
    // files named after the options; its exit status (-1: it did not end within two minutes), and
    // everything it wrote goes to `output`. Every screen the script shows is checked after each
    // step: no label cut or over a control.
    int run(const std::string& script, const std::vector<std::string>& files = {},
            const std::string& options = "") {
        const std::string scriptPath =
            script.starts_with('/') ? script : std::string(LEDRIX_SHELL_SCRIPTS_DIR) + "/" + script;
        std::string command = "timeout 120 '" + std::string(LEDRIX_PROGRAM) +
                              "' --headless --documents '" + documents() + "' --script '" +
                              scriptPath + "' --check-views " + options;
        for (const auto& file : files)
            command += " '" + file + "'";
        const std::string outputPath = folder.path("output.txt");
        const int status = std::system((command + " > '" + outputPath + "' 2>&1").c_str());
        std::ifstream in(outputPath);
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        EXPECT_EQ(viewCheckFindings(output), std::vector<std::string>{}) << script;
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
            return -1;
        return WEXITSTATUS(status);
    }

    // Gives the default profile a password, in the profiles store and the keychain the program
    // will read.
    void protectDefaultProfile(const std::string& password) {
        withLastProfile(
            [&](AccountDataProvider& store, const std::shared_ptr<UserAccount>& profile) {
                profile->setPassword(password);
                ASSERT_TRUE(store.accountLogic()->editAccount(profile, false));
            });
    }

    // Hands the profile the program opens first, from the profiles store of the test's documents
    // folder, to `use`.
    template <typename Use> void withLastProfile(Use&& use) {
        auto& files = platform::FileManager::defaultManager();
        const std::string testDocuments = files.documentsDirectory();
        files.setDocumentsDirectory(documents());
        platform::Keychain::setDefaultKeychain(nullptr);
        {
            auto store = AccountDataProvider::create();
            auto profile = store->lastAccount();
            EXPECT_TRUE(profile);
            if (profile)
                use(*store, profile);
            store->closeDatabase();
        }
        BaseSettingsHandler::setAccountProvider({});
        platform::Keychain::setDefaultKeychain(nullptr);
        files.setDocumentsDirectory(testDocuments);
    }

    TemporaryFolder folder;
    std::string output;
};

} // namespace ledrix::test
