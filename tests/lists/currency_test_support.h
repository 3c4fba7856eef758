// The fixture of the currency screens' tests: an opened profile (USD its base currency), a
// navigation stack in the window with a plain first screen, a receiver of picker results and a
// local rate service.
#pragma once

#include "ui/base_view_controller.h"
#include "ui/ui_test_support.h"

#include "logic/reference/currency_logic.h"
#include "store/currency.h"
#include "store/database_provider.h"
#include "store/settings_handler.h"

#include "platform/uikit/navigation_controller.h"

#include "support/http_test_server.h"
#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace ledrix::test {

// Keeps what pickers and editors hand back.
class ItemReceiver : public UIBaseViewControllerDelegate {
public:
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override {
        items.push_back(item);
        senderTags.push_back(sender.tag());
    }
    std::vector<std::any> items;
    std::vector<int> senderTags;
};

class CurrencyScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        store = openProfile();
        ASSERT_TRUE(store);
        currencies = store->getLogicForType<Currency>();
        ASSERT_TRUE(store->defaultCurrency());
        ASSERT_EQ(store->defaultCurrency()->key(), "USD");
        root = std::make_shared<UIBaseViewController>(UIBaseViewController::WithBackground{});
        navigation = std::make_shared<platform::NavigationController>(root);
        show(navigation);
        receiver = std::make_shared<ItemReceiver>();
    }
    void TearDown() override {
        server.reset();
        UiTest::TearDown();
    }
    // Runs the queues and ends the animations they started.
    void settle() {
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
    void pushOnStack(const std::shared_ptr<platform::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        settle();
    }
    // Stores a rate as a download would.
    void setRate(const std::string& code, double rate) {
        auto currency = currencies->currency(code);
        ASSERT_TRUE(currency) << code;
        Currency row;
        row.setKey(code);
        row.setRate(rate);
        ASSERT_TRUE(currencies->editCurrencyRate(row));
        currency->setRate(rate);
    }
    double storedRate(const std::string& code) {
        return std::stod(single("SELECT rate FROM currency WHERE key='" + code + "'"));
    }
    void serveRates(HttpTestServer::Reply reply) {
        server = std::make_unique<HttpTestServer>(
            HttpTestServer::Scheme::Http,
            [reply](const HttpTestServer::Request&) { return reply; });
        BaseSettingsHandler::setCurrencyRateServiceAddress(server->url(""));
    }

    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<CurrencyLogic> currencies;
    std::shared_ptr<UIBaseViewController> root;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<ItemReceiver> receiver;
    std::unique_ptr<HttpTestServer> server;
};

} // namespace ledrix::test
