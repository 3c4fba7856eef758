// Fixture of the interface tests: a headless application with its window, the service locator
// (ZembraLedrixAppDelegate) registered as the application's delegate with its wait view and the
// shared number keyboard (calculator layout), and, on request, an opened profile set as the
// locator's data store, as the launch sets them up.
//
//   class PayeeListTest : public ledrix::test::UiTest {};
//   TEST_F(PayeeListTest, X) {
//       auto store = openProfile();
//       show(screen);
//       host->tap(*screen->rightButton());
//   }
#pragma once

#include "support/data_store_fixture.h"

#include "platform/host/headless_host.h"

#include <memory>

namespace platform {
class ViewController;
}

namespace ledrix {
class DatabaseProvider;
class ZembraLedrixAppDelegate;
} // namespace ledrix

namespace ledrix::test {

class UiTest : public DataStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens kProfileKey and makes it the locator's data store.
    std::shared_ptr<DatabaseProvider> openProfile();
    // Puts a screen's view into the window and runs the queues.
    void show(const std::shared_ptr<platform::ViewController>& controller);

    // The store host the data-store fixture registered (this fixture's `host` is the screen's).
    RecordingDataStoreHost& storeEvents() { return *DataStoreTest::host; }

    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<ZembraLedrixAppDelegate> app;
};

} // namespace ledrix::test
