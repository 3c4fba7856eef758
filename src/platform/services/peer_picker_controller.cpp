/*
 * Drives a modal screen through the steps Listing, Connecting, Confirming, Waiting and Finished,
 * with step_ deciding what is visible and which callbacks still count. A tapped row asks the
 * session to connect. The session's callbacks, delivered on the main queue, then move the step on,
 * and show() redraws the views from step_, partnerName_, failure_ and the session's code. An
 * incoming connection enters at Confirming without any tap. Finished is the end of one showing:
 * pairing callbacks that arrive then are ignored, and showFrom puts the step back to Listing.
 */
#include "platform/services/peer_picker_controller.h"

#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view_cell.h"
#include "platform/uikit/view.h"

namespace platform {

namespace {

// The picker's look: a dark title bar over a light list, as the platform's own sheets.
const Color kPeerPickerBarColor = Color::rgba255(38, 50, 72);
const Color kPeerPickerBackgroundColor = Color::rgba255(238, 240, 244);
const Color kPeerPickerTextColor = Color::rgba255(34, 34, 34);
const Color kPeerPickerHintColor = Color::rgba255(96, 104, 118);
constexpr double kPeerPickerWidth = 320;

std::shared_ptr<Label> makePickerLabel(const Rect& frame, const Font& font, const Color& color) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clearColor());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

std::shared_ptr<Button> makePickerButton(const Rect& frame, const std::string& title) {
    auto button = Button::buttonWithType(ButtonType::RoundedRect);
    button->setFrame(frame);
    button->setTitle(title, ControlStateNormal);
    return button;
}

} // namespace

PeerPickerController::PeerPickerController() {
    // viewDidLoad dereferences title() without a check, so the title has to be set before the view
    // loads.
    setTitle(std::string("Choose a Device"));
}

PeerPickerController::~PeerPickerController() = default;

// With the delegate gone, session_ keeps its earlier value, which is null on a first showing. The
// picker is presented even without a session, and the status line then reports that no devices can
// be found.
void PeerPickerController::showFrom(ViewController& presenter) {
    if (auto delegate = delegate_.lock())
        session_ = delegate->peerPickerControllerSessionForConnectionType(*this);
    if (session_) {
        session_->setPairingDelegate(
            std::static_pointer_cast<PeerPickerController>(sharedFromThis()));
        // Does nothing if the session is already available, so devices heard earlier reach the
        // list through the reloadPeers() below and not through a callback.
        session_->setAvailable(true);
    }
    step_ = Step::Listing;
    // May run before the view exists: table_ is then null and show() only stores the step, which
    // viewDidLoad draws later.
    reloadPeers();
    presenter.presentModalViewController(sharedFromThis(), true);
}

void PeerPickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    double height = root->bounds().size.height;
    root->setBackgroundColor(kPeerPickerBackgroundColor);

    auto bar = std::make_shared<View>(Rect{0, 0, kPeerPickerWidth, 44});
    bar->setBackgroundColor(kPeerPickerBarColor);
    bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    titleLabel_ =
        makePickerLabel({80, 0, 160, 44}, Font::boldSystemFontOfSize(18), Color::whiteColor());
    titleLabel_->setText(*title());
    bar->addSubview(titleLabel_);
    cancelButton_ = makePickerButton({246, 8, 66, 28}, "Cancel");
    cancelButton_->addTarget(std::static_pointer_cast<PeerPickerController>(sharedFromThis()),
                             &PeerPickerController::cancelButtonTap, ControlEventTouchUpInside);
    bar->addSubview(cancelButton_);

    statusLabel_ =
        makePickerLabel({10, 52, 300, 40}, Font::systemFontOfSize(14), kPeerPickerHintColor);
    statusLabel_->setNumberOfLines(2);
    root->addSubview(statusLabel_);

    // The 100 points above the table hold the 44-point bar and the status line, which ends at 92.
    // A root 480 high leaves the table 380.
    table_ = std::make_shared<TableView>(Rect{0, 100, kPeerPickerWidth, height - 100},
                                         TableViewStyle::Plain);
    table_->setAutoresizingMask(ViewAutoresizingFlexibleHeight | ViewAutoresizingFlexibleWidth);
    auto self = std::static_pointer_cast<PeerPickerController>(sharedFromThis());
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    root->addSubview(table_);

    // Added after the status line and the table, so it lies over both when shown. Its texts and
    // buttons are its subviews, and hiding the panel hides them together.
    pairingPanel_ = std::make_shared<View>(Rect{0, 44, kPeerPickerWidth, height - 44});
    pairingPanel_->setBackgroundColor(kPeerPickerBackgroundColor);
    root->addSubview(pairingPanel_);
    partnerLabel_ =
        makePickerLabel({10, 30, 300, 30}, Font::boldSystemFontOfSize(20), kPeerPickerTextColor);
    pairingPanel_->addSubview(partnerLabel_);
    auto codeCaption =
        makePickerLabel({10, 76, 300, 20}, Font::systemFontOfSize(14), kPeerPickerHintColor);
    codeCaption->setText("Pairing code");
    pairingPanel_->addSubview(codeCaption);
    codeLabel_ =
        makePickerLabel({10, 98, 300, 56}, Font::boldSystemFontOfSize(44), kPeerPickerTextColor);
    pairingPanel_->addSubview(codeLabel_);
    hintLabel_ =
        makePickerLabel({20, 166, 280, 60}, Font::systemFontOfSize(14), kPeerPickerHintColor);
    hintLabel_->setNumberOfLines(3);
    pairingPanel_->addSubview(hintLabel_);
    declineButton_ = makePickerButton({20, 240, 130, 44}, "Decline");
    declineButton_->addTarget(self, &PeerPickerController::declineButtonTap,
                              ControlEventTouchUpInside);
    pairingPanel_->addSubview(declineButton_);
    acceptButton_ = makePickerButton({170, 240, 130, 44}, "Accept");
    acceptButton_->addTarget(self, &PeerPickerController::acceptButtonTap,
                             ControlEventTouchUpInside);
    pairingPanel_->addSubview(acceptButton_);
    show(step_);
}

// Listing leaves the switch and takes the first text that applies: the last failure, then unusable
// discovery, then an empty list, then the invitation to tap. Discovery is tested before the list
// so that a device without a network does not claim to be searching.
std::string PeerPickerController::statusText() const {
    switch (step_) {
    case Step::Connecting:
        return "Connecting to " + partnerName_ + "…";
    case Step::Confirming:
        return "Check that " + partnerName_ + " shows the same code, then accept.";
    case Step::Waiting:
        return "Waiting for " + partnerName_ + " to accept…";
    case Step::Finished:
        return {};
    case Step::Listing:
        break;
    }
    if (!failure_.empty())
        return failure_;
    if (!session_ || !session_->isDiscoveryUsable())
        return "No network connection: nearby devices cannot be found.";
    if (peers_.empty())
        return "Searching for nearby devices…";
    return "Tap the device to connect to.";
}

// Stores the step even when the view is not loaded, so callers need not care whether the picker is
// on screen yet.
void PeerPickerController::show(Step step) {
    step_ = step;
    if (!isViewLoaded())
        return;
    bool pairing = step == Step::Confirming || step == Step::Waiting;
    pairingPanel_->setHidden(!pairing);
    table_->setHidden(pairing);
    statusLabel_->setText(statusText());
    partnerLabel_->setText(partnerName_);
    // The session drops its code when a pairing ends, which empties this label as well.
    codeLabel_->setText(session_ && session_->pairingCode() ? *session_->pairingCode() : "");
    hintLabel_->setText(statusText());
    acceptButton_->setHidden(step != Step::Confirming);
    // With Accept hidden, Decline moves to the middle of the 320-point width: 95 + 130 / 2 = 160.
    declineButton_->setFrame(step == Step::Confirming ? Rect{20, 240, 130, 44}
                                                      : Rect{95, 240, 130, 44});
}

// Takes a copy of the session's list, so the row count and the cells work from the same data until
// the next reload. The closing show() also refreshes the status line, which depends on whether the
// list is empty.
void PeerPickerController::reloadPeers() {
    peers_ = session_ ? session_->peers() : std::vector<NearbyPeer>{};
    if (table_)
        table_->reloadData();
    show(step_);
}

void PeerPickerController::sessionPeersDidChange(PeerSession&) {
    reloadPeers();
}

void PeerPickerController::sessionDidBeginPairing(PeerSession&, const std::string&,
                                                  const std::string& displayName,
                                                  const std::string&) {
    if (step_ == Step::Finished)
        return;
    // Replaces the name taken from the tapped row, and is the first name known when the other
    // device opened the connection. The code argument goes unused because the session stores it
    // before this call and show() reads it there.
    partnerName_ = displayName;
    failure_.clear();
    show(Step::Confirming);
}

void PeerPickerController::sessionDidPair(PeerSession&, const std::string& peerID) {
    if (step_ == Step::Finished)
        return;
    // Finished is set before the delegate is called, so a cancel arriving from inside that call
    // has no effect.
    show(Step::Finished);
    // The delegate may release its last reference to the picker while this method is still
    // running.
    auto keepAlive = sharedFromThis();
    session_->setPairingDelegate({});
    if (auto delegate = delegate_.lock())
        delegate->peerPickerControllerDidConnectPeerToSession(*this, peerID, session_);
}

void PeerPickerController::sessionPairingDidEnd(PeerSession&, const std::string&, bool declined,
                                                const std::string& reason) {
    if (step_ == Step::Finished)
        return;
    // The session also sets `declined` when the link breaks during pairing, so that closes the
    // picker too. Failures before pairing, such as a refused connection, return to the list.
    if (declined)
        return finishWithCancel();
    // The reason comes without a full stop: "another pairing is under way" for Tablet gives "Could
    // not connect to Tablet: another pairing is under way."
    failure_ = "Could not connect to " + partnerName_ + ": " + reason + ".";
    show(Step::Listing);
}

int PeerPickerController::tableViewNumberOfRowsInSection(TableView&, int) {
    return int(peers_.size());
}

std::shared_ptr<TableViewCell>
PeerPickerController::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier("PeerCell");
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "PeerCell");
    if (path.row >= 0 && std::size_t(path.row) < peers_.size())
        cell->textLabel()->setText(peers_[std::size_t(path.row)].displayName);
    return cell;
}

void PeerPickerController::tableViewDidSelectRowAtIndexPath(TableView& table,
                                                            const IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (step_ != Step::Listing || !session_ || path.row < 0 ||
        std::size_t(path.row) >= peers_.size())
        return;
    // Refers into peers_, which reloadPeers() replaces, so it must not be used after that call.
    const auto& peer = peers_[std::size_t(path.row)];
    partnerName_ = peer.displayName;
    failure_.clear();
    // Refused when the device has left the session's list since the last reload or the session is
    // already busy. The step then stays Listing and the list is refreshed.
    if (session_->connectToPeer(peer.peerID))
        show(Step::Connecting);
    else
        reloadPeers();
}

void PeerPickerController::cancelButtonTap() {
    // The session reports this end later through the main queue. By then finishWithCancel has
    // removed the picker as pairing delegate, so the user's own cancel does not come back as an
    // event.
    if (session_)
        session_->disconnectFromAllPeers();
    finishWithCancel();
}

void PeerPickerController::acceptButtonTap() {
    if (step_ != Step::Confirming || !session_)
        return;
    // Only hands the decision to the link thread. The paired callback comes in a later main-queue
    // turn, so showing Waiting next cannot overwrite Finished.
    session_->acceptPairing();
    show(Step::Waiting);
}

void PeerPickerController::declineButtonTap() {
    if (session_)
        session_->declinePairing();
    finishWithCancel();
}

// Shared end for Cancel, Decline and a pairing ended by the other side. The first caller sets
// Finished and later ones return, so the delegate hears of one cancel per showing.
void PeerPickerController::finishWithCancel() {
    if (step_ == Step::Finished)
        return;
    show(Step::Finished);
    // Dismissing the picker or calling the delegate may drop the last outside reference, and
    // members are still used after the dismissal.
    auto keepAlive = sharedFromThis();
    if (session_)
        session_->setPairingDelegate({});
    if (presentingViewController())
        dismissModalViewControllerAnimated(true);
    if (auto delegate = delegate_.lock())
        delegate->peerPickerControllerDidCancel(*this);
}

} // namespace platform
