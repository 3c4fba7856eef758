// The nearby-peer picker on the headless host: the list, the code, accepting and declining, and
// the empty list without a network.
#include "platform/services/peer_picker_controller.h"

#include "platform/host/script_runner.h"

#include "peer_test_support.h"
#include "uikit_screen_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using peer_test::pumpUntil;
using peer_test::TestPeer;

// Stands in for the app behind the picker: it hands over the session and records how the picker
// ended. The settings are used when the picker asks for a session, so a test can still change them
// before showFrom().
struct PickerRecord : platform::PeerPickerControllerDelegate {
    platform::PeerSessionSettings settings = peer_test::loopbackSettings();
    std::shared_ptr<platform::PeerSession> connectedSession;
    std::string connectedPeer;
    int cancels = 0;

    std::shared_ptr<platform::PeerSession>
    peerPickerControllerSessionForConnectionType(platform::PeerPickerController&) override {
        return platform::PeerSession::make("ZembraLedrixSync", "Phone", settings);
    }
    void peerPickerControllerDidConnectPeerToSession(
        platform::PeerPickerController& picker, const std::string& peerID,
        const std::shared_ptr<platform::PeerSession>& session) override {
        // Keeping the shared pointer lets the test send over the session after the picker has
        // gone. On success this delegate dismisses the picker itself, without animation, so no
        // modal screen is left to wait for.
        connectedPeer = peerID;
        connectedSession = session;
        picker.dismissModalViewControllerAnimated(false);
    }
    // Nothing is dismissed here, so after a cancel the picker has to leave the screen by itself.
    void peerPickerControllerDidCancel(platform::PeerPickerController&) override { ++cancels; }
};

class PeerPickerTest : public ledrix::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        presenter = screen("sync");
        show(presenter);
        picker->setDelegate(record);
    }

    // Shows the picker and lets it and the tablet hear each other.
    void showPickerBeside(TestPeer& tablet) {
        picker->showFrom(*presenter);
        host->finishAnimations();
        // The picker's session is there once the picker is shown, so the targets can be added no
        // earlier. Each side is told the other's port, and the next second brings the
        // announcements.
        tablet.session->addAnnouncementTarget("127.0.0.1", picker->session()->discoveryPort());
        picker->session()->addAnnouncementTarget("127.0.0.1", tablet.session->discoveryPort());
        host->advance(1);
        ASSERT_TRUE(pumpUntil([&] { return host->findViewWithText("Tablet") != nullptr; }));
    }

    // Writes the window to $LEDRIX_SCREENSHOT_DIR/<name>.png when that is set, for a person to
    // look at.
    void keepScreenshot(const std::string& name) {
        if (const char* folder = std::getenv("LEDRIX_SCREENSHOT_DIR"))
            host->writeScreenshot(std::string(folder) + "/" + name + ".png");
    }

    std::shared_ptr<ledrix::test::LoggingScreen> presenter;
    std::shared_ptr<PickerRecord> record = std::make_shared<PickerRecord>();
    std::shared_ptr<platform::PeerPickerController> picker =
        std::make_shared<platform::PeerPickerController>();
};

TEST_F(PeerPickerTest, TapOnAPeerShowsTheCodeAndBothAcceptancesConnect) {
    TestPeer tablet("Tablet");
    showPickerBeside(tablet);
    EXPECT_EQ(picker->statusText(), "Tap the device to connect to.");
    keepScreenshot("peer-picker-list");

    // Driven as a scripted run drives it: tap the device by name, check the code, accept.
    std::ostringstream dump;
    platform::ScriptRunner runner(*host, dump);
    auto result = runner.run("tap \"Tablet\"");
    ASSERT_TRUE(result.ok) << result.message;
    // The tap merely starts the handshake. Both sides must have their code before the two are
    // compared.
    ASSERT_TRUE(
        pumpUntil([&] { return tablet.pairing->code && picker->session()->pairingCode(); }));
    host->runUntilIdle();
    EXPECT_EQ(tablet.pairing->partnerName, "Phone");
    keepScreenshot("peer-picker-code");

    // The code is taken from the tablet and looked for on the picker's screen, so this step fails
    // if the two sides show different codes.
    result = runner.run("expect \"" + *tablet.pairing->code + "\"\ntap \"Accept\"");
    ASSERT_TRUE(result.ok) << result.message;
    // One acceptance does not connect. The button goes away, so the user cannot accept a second
    // time while the tablet decides.
    EXPECT_EQ(picker->statusText(), "Waiting for Tablet to accept…");
    EXPECT_FALSE(host->findViewWithText("Accept"));
    keepScreenshot("peer-picker-waiting");
    tablet.session->acceptPairing();
    ASSERT_TRUE(pumpUntil([&] { return record->connectedSession != nullptr; }));
    EXPECT_EQ(record->connectedPeer, tablet.session->peerID());
    EXPECT_EQ(record->cancels, 0);
    EXPECT_FALSE(presenter->modalViewController());

    // The session goes on after the picker: a message arrives on the tablet.
    ASSERT_TRUE(record->connectedSession->sendDataToPeer({4, 6}, tablet.session->peerID()));
    ASSERT_TRUE(pumpUntil([&] { return tablet.received.size() == 1; }));
}

TEST_F(PeerPickerTest, DeclineOrCancelOnEitherSideEndsBothPickers) {
    enum class Ending { TabletDeclines, PickerDeclines, PickerCancels };
    // The same picker and record serve all three rounds, so the picker must also work when shown
    // again after a cancel. The count is reset and the tablet is new each time.
    for (auto ending : {Ending::TabletDeclines, Ending::PickerDeclines, Ending::PickerCancels}) {
        SCOPED_TRACE(int(ending));
        record->cancels = 0;
        TestPeer tablet("Tablet");
        showPickerBeside(tablet);
        ASSERT_TRUE(host->tapText("Tablet"));
        // The tablet may have its code before the picker's screen has changed, so the wait also
        // asks for the button that is tapped next.
        ASSERT_TRUE(pumpUntil(
            [&] { return tablet.pairing->code && host->findViewWithText("Decline") != nullptr; }));
        if (ending == Ending::TabletDeclines)
            tablet.session->declinePairing();
        else
            ASSERT_TRUE(host->tapText(ending == Ending::PickerDeclines ? "Decline" : "Cancel"));
        ASSERT_TRUE(pumpUntil([&] { return record->cancels == 1 && tablet.pairing->ended == 1; }));
        host->finishAnimations();
        // The tablet sees a decline in all three cases: Cancel on the picker counts as one too.
        EXPECT_TRUE(tablet.pairing->declined);
        EXPECT_FALSE(presenter->modalViewController());
        EXPECT_FALSE(record->connectedSession);
        // Runs whatever is still queued, so that a second cancel report would be counted.
        host->runUntilIdle();
        EXPECT_EQ(record->cancels, 1);
    }
}

TEST_F(PeerPickerTest, WithoutANetworkTheListIsEmptyAndSaysSo) {
    // Must come before showFrom(), as the session is made from these settings.
    record->settings.discoveryEnabled = false;
    picker->showFrom(*presenter);
    host->finishAnimations();
    host->advance(5);
    EXPECT_TRUE(host->findViewWithText("No network connection: nearby devices cannot be found."))
        << host->dumpViewTree();
    EXPECT_TRUE(picker->session()->peers().empty());
    keepScreenshot("peer-picker-no-network");
    ASSERT_TRUE(host->tapText("Cancel"));
    EXPECT_EQ(record->cancels, 1);
}

} // namespace
