// Fixture of the reference-list screens' tests: the headless application with an opened profile,
// a navigation stack in the window, and a stand-in opener that records what pickers hand back.
#pragma once

#include "support/ui_fixture.h"
#include "ui/ui_test_support.h"

#include "ui/base_view_controller.h"

#include "store/database_provider.h"
#include "store/text_lookup.h"

#include "platform/host/headless_host.h"
#include "platform/host/script_runner.h"
#include "platform/uikit/navigation_controller.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ledrix::test {

// A screen that opens pickers the way the forms do and keeps their results.
class GuidePickerOpener : public UIBaseViewController, public UIBaseViewControllerDelegate {
public:
    GuidePickerOpener() : UIBaseViewController(WithBackground{}) { setTitleText("Opener"); }
    void baseViewControllerItemSelected(UIBaseViewController& sender,
                                        const std::any& item) override {
        senders.push_back(&sender);
        items.push_back(item);
    }
    template <class T> T last() const { return std::any_cast<T>(items.back()); }
    std::vector<const UIBaseViewController*> senders;
    std::vector<std::any> items;
};

class GuideScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        store = openProfile();
        ASSERT_TRUE(store);
        root = std::make_shared<GuidePickerOpener>();
        navigation = std::make_shared<platform::NavigationController>(root);
        show(navigation);
    }
    void TearDown() override {
        navigation.reset();
        root.reset();
        store.reset();
        UiTest::TearDown();
    }
    // Runs the queues and ends begun animations, as a person waiting a moment would see it.
    void settle() {
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
    void push(const std::shared_ptr<platform::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        settle();
    }
    bool showsText(const std::string& text) const {
        return host->findViewWithText(text) != nullptr;
    }
    bool showsKey(const std::string& key) const { return showsText(localizedString(key)); }
    // Taps the frontmost visible view showing exactly `text` (an alert's button over a screen's
    // button of the same title).
    bool tapFrontmost(const std::string& text) {
        std::shared_ptr<platform::View> found;
        findFrontmost(host->windowPointer(), text, found);
        return found && host->tap(*found);
    }
    bool tapFrontmostKey(const std::string& key) { return tapFrontmost(localizedString(key)); }
    // Runs a script on the screen shown now; empty when every step passed.
    std::string runScript(const std::string& script) {
        std::ostringstream output;
        platform::ScriptRunner runner(*host, output);
        const auto result = runner.run(script);
        return result.ok ? std::string() : result.message;
    }
    std::size_t depth() const { return navigation->viewControllers().size(); }

    static void findFrontmost(const std::shared_ptr<platform::View>& view, const std::string& text,
                              std::shared_ptr<platform::View>& found) {
        if (!view || view->isHidden() || view->alpha() <= 0)
            return;
        platform::ViewDescription description;
        view->describe(description);
        for (const auto& shown : description.texts)
            if (shown == text)
                found = view;
        for (const auto& subview : view->subviews())
            findFrontmost(subview, text, found);
    }

    std::shared_ptr<DatabaseProvider> store;
    std::shared_ptr<GuidePickerOpener> root;
    std::shared_ptr<platform::NavigationController> navigation;
};

} // namespace ledrix::test
