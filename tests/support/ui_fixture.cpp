/*
 * Sets up and takes down an application on a headless host around each test, on top of the data
 * store fixture. Teardown runs in reverse: the store, then the application, then the host.
 */
#include "support/ui_fixture.h"

#include "ui/app_delegate.h"

#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/uikit/application.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/window.h"

namespace ledrix::test {

void UiTest::SetUp() {
    DataStoreTest::SetUp();
    localizedBundle();
    // No panel, input view or attached keyboard is left over from an earlier test.
    platform::Keyboard::shared().reset();
    // The host comes first, because the application takes its window and bounds.
    host = std::make_unique<platform::HeadlessHost>();
    app = std::make_shared<ZembraLedrixAppDelegate>();
    app->setWindow(host->windowPointer());
    app->createWaitView(host->window().bounds());
    app->createCustomKeyboard();
    platform::Application::sharedApplication().setDelegate(app);
}

void UiTest::TearDown() {
    if (auto provider = app ? app->dataProvider() : nullptr) {
        // The application lets go of the store before its database closes.
        app->setDataProvider(nullptr);
        provider->closeDatabase();
    }
    // Queued work runs while the application and host still exist.
    runUntilIdle();
    platform::Keyboard::shared().reset();
    platform::Application::sharedApplication().setDelegate(nullptr);
    app.reset();
    host.reset();
    DataStoreTest::TearDown();
}

std::shared_ptr<DatabaseProvider> UiTest::openProfile() {
    auto store = DatabaseProvider::open(kProfileKey);
    // If opening fails, the application keeps its provider and the caller gets null.
    if (store)
        app->setDataProvider(store);
    return store;
}

void UiTest::show(const std::shared_ptr<platform::ViewController>& controller) {
    host->window().addSubview(controller->view());
    host->runUntilIdle();
}

} // namespace ledrix::test
