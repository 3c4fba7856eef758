// Shared pieces of the platform-service tests: a headless host over a root screen, a folder of
// the test's own that holds the documents folder (so the outbox and the usage log beside it are
// the test's too), fresh device settings, and a folder of stub helper programs that replaces
// PATH (empty at first: no helper is installed).
//
//   writeStub("lp");                         // records its arguments, exits 0
//   ... the service runs lp ...
//   EXPECT_THAT(stubArguments("lp"), ElementsAre("-t", "Report", "--", pdf));
#pragma once

#include "uikit_screen_fixture.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/helper_program.h"
#include "support/temporary_folder.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace ledrix::test {

class ServicesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::FileManager::defaultManager().setDocumentsDirectory(folder.path("Documents"));
        platform::UserDefaults::resetStandardUserDefaults();
        ::mkdir(folder.path("bin").c_str(), 0700);
        platform::setHelperSearchPath(std::vector<std::string>{folder.path("bin")});
        root = std::make_shared<platform::ViewController>();
        show(root);
    }
    void TearDown() override {
        platform::setHelperSearchPath(std::nullopt);
        ScreenTest::TearDown();
        platform::UserDefaults::resetStandardUserDefaults();
    }

    static std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }

    // A stub helper: writes each argument, NUL-terminated, to <name>.args in the test's folder,
    // prints `output` and exits with `status`.
    void writeStub(const std::string& name, int status = 0, const std::string& output = "") {
        std::string path = folder.path("bin/" + name);
        std::ofstream script(path);
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
               << folder.path(name + ".args") << "'\n"
               << "printf '%s' '" << output << "'\n"
               << "exit " << status << "\n";
        script.close();
        ::chmod(path.c_str(), 0700);
    }
    // The arguments the stub `name` was last started with; empty when it never ran.
    std::vector<std::string> stubArguments(const std::string& name) const {
        std::ifstream in(folder.path(name + ".args"), std::ios::binary);
        std::vector<std::string> arguments;
        std::string argument;
        while (std::getline(in, argument, '\0'))
            arguments.push_back(argument);
        return arguments;
    }
    bool stubRan(const std::string& name) const {
        return platform::FileManager::defaultManager().fileExistsAtPath(
            folder.path(name + ".args"));
    }
    // A path below a plain file: no folder can ever be made there, even by root.
    std::string unwritableFolder() {
        std::ofstream(folder.path("blocker")) << "x";
        return folder.path("blocker/folder");
    }

    TemporaryFolder folder;
    std::shared_ptr<platform::ViewController> root;
};

} // namespace ledrix::test
