// The nearby-peer picker: a platform screen, shown modally, that lists the devices of the same
// session found on the local network, connects to the one the user taps, shows both devices the
// pairing code and lets each user accept or decline.
//
//   auto picker = std::make_shared<platform::PeerPickerController>();
//   picker->setDelegate(driver);   // gives the session, hears the connection or the cancel
//   picker->showFrom(*syncScreen);
//
// The delegate is asked for the session when the picker is shown; the picker makes it available
// and follows its pairing. When both users accepted, the delegate hears
// peerPickerControllerDidConnectPeerToSession and dismisses the picker. A decline or a cancel on
// either side dismisses the picker and the delegate hears peerPickerControllerDidCancel.
#pragma once

#include "platform/services/peer_session.h"
#include "platform/uikit/controller.h"
#include "platform/uikit/table_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Button;
class Label;
class PeerPickerController;

class PeerPickerControllerDelegate {
public:
    virtual ~PeerPickerControllerDelegate() = default;
    virtual std::shared_ptr<PeerSession>
    peerPickerControllerSessionForConnectionType(PeerPickerController& picker) = 0;
    virtual void
    peerPickerControllerDidConnectPeerToSession(PeerPickerController& picker,
                                                const std::string& peerID,
                                                const std::shared_ptr<PeerSession>& session) = 0;
    virtual void peerPickerControllerDidCancel(PeerPickerController& picker) = 0;
};

class PeerPickerController : public ViewController,
                             public PeerPairingDelegate,
                             public TableViewDataSource,
                             public TableViewDelegate {
public:
    PeerPickerController();
    ~PeerPickerController() override;

    void setDelegate(std::weak_ptr<PeerPickerControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Asks the delegate for the session and presents the picker over `presenter`.
    void showFrom(ViewController& presenter);
    const std::shared_ptr<PeerSession>& session() const { return session_; }
    // What the status line says now.
    std::string statusText() const;

    void viewDidLoad() override;

    // PeerPairingDelegate
    void sessionPeersDidChange(PeerSession& session) override;
    void sessionDidBeginPairing(PeerSession& session, const std::string& peerID,
                                const std::string& displayName, const std::string& code) override;
    void sessionDidPair(PeerSession& session, const std::string& peerID) override;
    void sessionPairingDidEnd(PeerSession& session, const std::string& peerID, bool declined,
                              const std::string& reason) override;

    // TableViewDataSource, TableViewDelegate
    int tableViewNumberOfRowsInSection(TableView& table, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override;

private:
    enum class Step { Listing, Connecting, Confirming, Waiting, Finished };

    void cancelButtonTap();
    void acceptButtonTap();
    void declineButtonTap();
    void finishWithCancel();
    void show(Step step);
    void reloadPeers();

    std::weak_ptr<PeerPickerControllerDelegate> delegate_;
    std::shared_ptr<PeerSession> session_;
    std::vector<NearbyPeer> peers_;
    Step step_ = Step::Listing;
    std::string partnerName_;
    std::string failure_;

    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<Label> statusLabel_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<View> pairingPanel_;
    std::shared_ptr<Label> partnerLabel_;
    std::shared_ptr<Label> codeLabel_;
    std::shared_ptr<Label> hintLabel_;
    std::shared_ptr<Button> acceptButton_;
    std::shared_ptr<Button> declineButton_;
};

} // namespace platform
