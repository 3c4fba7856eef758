// SyncPicker: the driver of one device-to-device exchange. The sync screen owns one; it searches
// for the other device with the nearby-peer picker, and once the two users paired it runs the
// message protocol (MessageSync) over the session: who each side is, which journal rows must
// travel, the first-sync question, the payload files one at a time with an acknowledgement for
// each, the merge, the partner row and the sync counter, and the reopen of the profile.
//
//   auto driver = std::make_shared<SyncPicker>(store, screen);   // screen: SyncPickerDelegate
//   driver->startPicker();            // backup, cloud sync stopped, the picker shown
//   ...the users pair; everything else follows from the partner's messages...
//   driver->clearSession();           // leaving the screen ends any exchange
//
// Everything runs on the main queue. The driver reaches the session only through
// SyncSessionLink, so tests drive two of them over a link in memory.
//
// Design notes (invariants):
//  1. A message is handled only where the protocol expects it (the table below); a message out
//     of place ends the exchange with message 5 and the sync error, or is ignored where the
//     table says so. Nothing is merged and no counter moves before the exchange finished.
//  2. "Sync complete" and the partner row and sync counter need both: this side's own merge
//     answered success, and the partner said it merged (message 4 "done", which each side sends
//     only after its own merge succeeded; the side that sent its backup has nothing to merge).
//     Anything else ends as "Sync failed" with the counters as they were: a failed send, the
//     partner's error message (5), a partner gone before it confirmed, and an acknowledgement
//     that arrives after the link ended (its next send fails).
//  3. An exchange that hears nothing from the partner for kIdleTimeout ends with the sync error;
//     the time-out is held only while the first-sync question, the consent question or the
//     password prompt waits for the user. A side busy in one long step (building its payload,
//     merging) sends a keep-alive (message 11) at most every kKeepAliveInterval, so its silence
//     still means it is gone. A partner that goes away (its connection closed, its program
//     ended) ends the exchange with the sync error at once; a merge under way still ends first,
//     and then fails unless the partner had already confirmed its own.
//  4. The backup sent in a replace is the one made for this profile just before, by its path.
//  5. When both users answer the first-sync question before either answer arrived, the
//     starter's answer wins (the side whose partner id compares greater); the other side drops
//     its own answer and takes the starter's.
//  6. From the start of this side's merge until the user is told "Sync complete" or "Sync
//     failed", the profile's folder holds the record of the exchange (UnfinishedExchange): a
//     program killed in between removes the received parts at its next start and tells its
//     user, once then and on the sync screen, to run the exchange with that device again.
//
// Acceptance of received messages (S: sendDataState, R: receiveDataState):
//
//   msg                accepted when                                         otherwise
//   2 device info      once, as the first message of the session             abort
//   8 my record of you once, right after 2                                   abort
//   9 / 6 answer       first-sync question applies, no exchange begun, once   ignore
//   6 (answering it)   only after the local user agreed to send the profile; a refusal sends 5
//   7 start merge      once; on the non-starter of an ordinary sync, or on the side that sent
//                      the categories after it sent them                     ignore
//   3 file             R = 2, number = next index, count unchanged, name and size accepted
//                                                                            abort
//   10 file stored     S = 2 and number = the index just sent                abort
//   1 all sent         R = 2 and every announced file arrived                abort
//   4 done             after this side sent 1 and received every file, or after this side
//                      merged and waits for the partner's merge              abort
//   5 error            any time: choiseWhenError, the sync error
//   11 keep-alive      any time (restarts the silence time-out)
//
// State diagram of one side (transitions with the function making them):
//
//   idle --connected/sendDeviceInfo--> handshake --2: step A, 8: step B-->
//     question (showFirstSyncQuestion) --answer or partner's answer--> exchange
//     or starter: sendMessage(7) --> exchange;  non-starter: waits for 7 --> exchange
//   exchange: S 0 -sendMyData-> 2 -1 sent-> 1 -syncSuccess-> 3;  2 -failed send-> 4
//             R 0 -1/6/7/9 sent-> 2 -1 received-> 1 -syncSuccess-> 3;  2 -5 received-> 4
//   3 (finishing) --unarchiveData: own merge, 4 sent--> waits for the partner's 4
//     --4 received (or already received)/completeExchange--> the completion alert --> reopen
//   Ordinary sync: the side that receives the last "all sent" merges first and sends 4; the
//   other merges on that 4 and answers with its own 4; each completes on the partner's 4.
//   any state --abort, error, time-out--> syncError --> idle (clearSession)
#pragma once

#include "exchange/backup/backup_file_info.h"

#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"
#include "platform/services/peer_picker_controller.h"
#include "platform/services/peer_session.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/alert_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
class ViewController;
} // namespace platform

namespace ledrix {

class BaseProvider;
class BluetoothSyncLogic;
class DeviceSync;
class DeviceSyncLogic;
class MessageSync;
class OpenDataStore;
class SyncLogic;

// What the driver needs of a connected session with the one partner.
class SyncSessionLink {
public:
    virtual ~SyncSessionLink() = default;
    // Connected to the partner.
    virtual bool isAvailable() const = 0;
    // Queues one whole message, reliably and in order; false when refused.
    virtual bool sendData(const platform::Bytes& data) = 0;
    // Ends the session on both sides; nothing more is delivered.
    virtual void disconnectFromAllPeers() = 0;
    virtual void suspendIdleTimeout() {}
    virtual void resumeIdleTimeout() {}
};

// The sync screen as the driver sees it.
class SyncPickerDelegate {
public:
    virtual ~SyncPickerDelegate() = default;
    // The screen the picker is presented over; none: the picker is not shown.
    virtual std::shared_ptr<platform::ViewController> syncPickerPresenter() = 0;
    // The completion alert was dismissed: the screen leaves, then the profile reopens.
    virtual void syncPickerDidFinish() = 0;
};

class SyncPicker : public platform::PeerPickerControllerDelegate,
                   public platform::PeerSessionDelegate,
                   public platform::AlertViewDelegate,
                   public platform::ActionSheetDelegate,
                   public std::enable_shared_from_this<SyncPicker> {
public:
    static constexpr const char* kSessionID = "ZembraLedrixSync";
    // Below the session's own 120 s, so a silent partner ends in the sync error and not in a
    // dropped session.
    static constexpr platform::TimeInterval kIdleTimeout = 100;
    // The longest a side busy in one long step stays silent (design note 3).
    static constexpr platform::TimeInterval kKeepAliveInterval = 10;
    // Before each long step, so the wait window shows its new text first.
    static constexpr platform::TimeInterval kStepDelay = 0.1;
    // A received message is decoded, then handled, each as an item of its own on the main queue,
    // in the order received, so the window is drawn between messages while files flow. No
    // timed pause: with one file in flight per round trip, every pause is paid twice per file on
    // each side, and a first exchange of a large profile moves about a hundred thousand files
    // (a millisecond per message was most of its time).
    static constexpr platform::TimeInterval kMessageDelay = 0;
    static constexpr int kFirstQuestionTag = 2353;
    static constexpr int kOldVersionAlertTag = 3234;
    static constexpr int kCompleteAlertTag = 5678;
    static constexpr int kConsentAlertTag = 5679;
    static constexpr int kPasswordAlertTag = 5680;

    // Creating the driver: the folders, the journal filled on the first use in the profile,
    // both folders emptied.
    SyncPicker(std::shared_ptr<BaseProvider> store, std::weak_ptr<SyncPickerDelegate> delegate);
    ~SyncPicker() override;

    // Searching: ends any session, stops the cloud sync, backs the profile up, shows the picker.
    void startPicker();
    void clearSession();
    // Leaving without the back button: the cloud sync starts again, off the main queue.
    void escapeViewController();

    // A session whose partner both users accepted; the driver keeps it and, once it is
    // connected, begins the handshake.
    void connectLink(std::shared_ptr<SyncSessionLink> link, bool alreadyConnected);
    // The link's partner changed state: Connected, Disconnected or Unavailable.
    void linkDidChangeState(platform::PeerState state);
    // One message's bytes from the partner.
    void receiveData(const platform::Bytes& data);

    // PeerPickerControllerDelegate
    std::shared_ptr<platform::PeerSession>
    peerPickerControllerSessionForConnectionType(platform::PeerPickerController& picker) override;
    void peerPickerControllerDidConnectPeerToSession(
        platform::PeerPickerController& picker, const std::string& peerID,
        const std::shared_ptr<platform::PeerSession>& session) override;
    void peerPickerControllerDidCancel(platform::PeerPickerController& picker) override;
    // PeerSessionDelegate
    void sessionPeerDidChangeState(platform::PeerSession& session, const std::string& peerID,
                                   platform::PeerState state) override;
    // AlertViewDelegate, ActionSheetDelegate
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;

    // What the screen and tests look at.
    int sendDataState() const { return sendDataState_; }
    int receiveDataState() const { return receiveDataState_; }
    bool exchangeBackup() const { return exchangeBackup_; }
    const std::shared_ptr<platform::ActionSheet>& firstSyncQuestion() const {
        return showFirstQuestion_;
    }
    const std::shared_ptr<platform::AlertView>& shownAlert() const { return shownAlert_; }
    const std::shared_ptr<platform::PeerPickerController>& picker() const { return picker_; }
    bool hasLink() const { return link_ != nullptr; }
    std::int32_t messagesSent() const { return messagesSent_; }
    std::int32_t messagesReceived() const { return messagesReceived_; }
    BluetoothSyncLogic& payload() { return *payload_; }

    // Where the replace case finds the profile record it backs up and the one it restores
    // into; the profiles store of the running program unless a test sets its own.
    struct Profiles {
        std::function<std::shared_ptr<class UserAccount>()> openProfile;
        // Restores a received backup with the password typed (empty without one).
        std::function<bool(const BackupFileInfo&, const std::string&)> restore;
    };
    void setProfiles(Profiles profiles) { profiles_ = std::move(profiles); }

private:
    class ProfileInUse;

    void invalidateSession();
    void sendDeviceInfo();
    void sendMessage(std::int32_t type);
    bool sendArchive(const MessageSync& message);
    bool sendArchived(const platform::Bytes& archive);
    bool sendFile(std::int32_t index);
    // Message 3 with send file `index`; none when it cannot be read or archived.
    std::optional<platform::Bytes> fileArchive(std::int32_t index) const;
    void prepareFile(std::int32_t index);
    void sendMyData();
    void checkNeedSendData();
    void prepareData();
    void archiveData();
    void prepareBackup();
    std::optional<BackupFileInfo> createBackup(bool showFailure);
    void restoreBackup();
    void restoreJoinedBackup(const BackupFileInfo& backup, const std::string& password);
    void unarchiveCategory();
    void unarchiveData();
    // Both merges succeeded: the partner row, the counter, the completion alert.
    void completeExchange();
    void endMergeRecord();
    std::string profileFolder() const;
    void keepAlive();
    void syncSuccess();
    void syncError();
    void abortExchange(const std::string& why);
    void choiseWhenError();
    void showOldVersionMessage();
    void showCompleteAlert();
    void showFirstSyncQuestion();
    void hideFirstSyncQuestion();
    void showReplaceConsent();
    void askBackupPassword(bool again);
    void receiveMessageTypeCategory();
    void receiveMessageTypeMerge();
    void receiveMessageTypeBackup();
    void receiveMessage(const platform::Bytes& data, std::uint64_t generation);
    void workMessage(const std::shared_ptr<MessageSync>& message, std::uint64_t generation);
    void handshakeDeviceInfo(const MessageSync& message);
    void handshakeRecordOfYou(const MessageSync& message);
    bool acceptAnswer();
    void dropOwnAnswer();
    void workFile(const MessageSync& message);
    void unavailableSession();
    bool isStarter() const;
    void setWaitSubText(const std::string& text);
    // The wait window's "N of COUNT" line for file `number` (from 1) of `count`.
    void setWaitProgress(const std::string& titleKey, std::int32_t number, std::int32_t count);
    void showWaitWindow();
    void hideWaitWindow();
    void later(platform::TimeInterval delay, std::function<void(SyncPicker&)> step);
    void restartIdleTimer();
    void stopIdleTimer();
    void holdIdleTimer(bool hold);
    void showAlert(const std::string& title, const std::string& message, int tag,
                   bool withDelegate);

    std::shared_ptr<BaseProvider> store_;
    std::weak_ptr<OpenDataStore> profileStore_;
    std::weak_ptr<SyncPickerDelegate> delegate_;
    std::shared_ptr<DeviceSyncLogic> deviceSyncLogic_;
    std::shared_ptr<SyncLogic> syncLogic_;
    std::unique_ptr<BluetoothSyncLogic> payload_;
    Profiles profiles_;

    std::shared_ptr<platform::PeerPickerController> picker_;
    std::shared_ptr<platform::PeerSession> session_;
    std::string peerID_;
    std::shared_ptr<SyncSessionLink> link_;
    // Counts sessions; work scheduled for an earlier one is dropped.
    std::uint64_t generation_ = 0;

    std::shared_ptr<DeviceSync> myDeviceSync_;
    std::shared_ptr<DeviceSync> otherDeviceSync_;
    int sendDataState_ = 0;
    int receiveDataState_ = 0;
    bool needSendData_ = false;
    bool preparingDataActive_ = false;
    bool exchangeCategory_ = false;
    bool exchangeBackup_ = false;
    bool sendBackup_ = false;
    std::shared_ptr<platform::ActionSheet> showFirstQuestion_;
    std::shared_ptr<platform::AlertView> shownAlert_;

    // The protocol's own bookkeeping (design notes 1 and 5).
    bool deviceInfoSent_ = false;
    bool deviceInfoReceived_ = false;
    bool recordOfYouReceived_ = false;
    bool firstQuestionApplies_ = false;
    bool ownAnswerSent_ = false;
    bool answerReceived_ = false;
    bool startMergeReceived_ = false;
    bool categoriesSent_ = false;
    bool allSentSent_ = false;
    bool consentAsked_ = false;
    std::int32_t nextFileIndex_ = 0;
    std::int32_t announcedFileCount_ = 0;
    std::int32_t lastSentIndex_ = -1;
    std::optional<platform::Date> lastProgressShown_;
    std::optional<std::vector<std::string>> sendFileNames_;
    // The message of the file after the one in flight, made while the partner stores that one.
    struct PreparedFile {
        std::int32_t index = 0;
        platform::Bytes archive;
    };
    std::optional<PreparedFile> preparedFile_;
    std::optional<BackupFileInfo> receivedBackup_;
    std::optional<std::string> madeBackupPath_;
    std::shared_ptr<platform::Timer> idleTimer_;
    bool idleHeld_ = false;
    bool sessionIdleSuspended_ = false;
    // Design note 2: this side merged and sent 4; the partner sent its 4.
    bool ownMergeDone_ = false;
    bool partnerMerged_ = false;
    // Design note 6: this side wrote the record of its merge.
    bool mergeRecorded_ = false;
    platform::Date lastSentAt_;
    std::int32_t messagesSent_ = 0;
    std::int32_t messagesReceived_ = 0;
};

// The session of the peer picker as a SyncSessionLink.
class PeerSessionLink : public SyncSessionLink {
public:
    PeerSessionLink(std::shared_ptr<platform::PeerSession> session, std::string peerID);
    bool isAvailable() const override;
    bool sendData(const platform::Bytes& data) override;
    void disconnectFromAllPeers() override;
    void suspendIdleTimeout() override;
    void resumeIdleTimeout() override;

private:
    std::shared_ptr<platform::PeerSession> session_;
    std::string peerID_;
};

} // namespace ledrix
