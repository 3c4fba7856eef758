// Ends a shell that a test started on the headless host, as the program does when it quits: the
// open books and the profiles store closed, the main queue run until idle, the application left
// without a delegate. Suites that include it link the shell.
//
//   void TearDown() override {
//       test::closeShell(shell);
//       host.reset();
//       ...
//   }
#pragma once

#include "shell/shell_app_delegate.h"
#include "store/account_data_provider.h"
#include "store/database_provider.h"

#include "platform/foundation/run_loop.h"
#include "platform/uikit/application.h"

#include <memory>

namespace ledrix::test {

inline void closeShell(std::shared_ptr<ShellAppDelegate>& shell) {
    if (const auto store = shell->dataProvider()) {
        shell->setDataProvider(nullptr);
        store->closeDatabase();
    }
    if (const auto& profiles = shell->accountProvider())
        profiles->closeDatabase();
    platform::RunLoop::main().runUntilIdle();
    platform::Application::sharedApplication().setDelegate(nullptr);
    shell.reset();
}

} // namespace ledrix::test
