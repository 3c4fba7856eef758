/*
 * Drives one device-to-device exchange, from the peer picker or a given link to the closing alert.
 * Arriving bytes pass two queued steps, decoding and then workMessage, which checks their order
 * and moves sendDataState_ and receiveDataState_: 0 idle, 2 files moving or expected, 1 all
 * through, 3 merging, 4 failed. After swapping device infos and records, the sides send files one
 * at a time, each waiting for an acknowledgement, for a merge, a merge with categories first, or a
 * backup that replaces a profile. generation_ rises when a link starts or ends, so queued steps
 * carrying an older value drop out.
 */
#include "sync/sync_picker.h"

#include "sync/bluetooth_sync_logic.h"
#include "sync/device_sync.h"
#include "sync/message_sync.h"
#include "sync/received_file_names.h"
#include "sync/unfinished_exchange.h"

#include "exchange/backup/backuper.h"
#include "store/account_data_provider.h"
#include "store/base_provider.h"
#include "store/debug_log.h"
#include "store/open_data_store.h"
#include "store/sync_logic.h"
#include "store/text_lookup.h"
#include "store/user_account.h"
#include "ui/app_delegate.h"
#include "ui/custom_alert_view.h"
#include "ui/wait_view.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/application.h"
#include "platform/uikit/controller.h"

#include <algorithm>
#include <exception>

namespace ledrix {

namespace {

// The shell tears the interface down and reopens the last profile on this notice.
constexpr const char* kRestoreBackupNoticeName = "RestoreBackup";

std::string progressText(const std::string& key, std::int32_t number, std::int32_t count) {
    return localizedString(key) + " " + std::to_string(number) + " " +
           localizedString("FromTitle") + " " + std::to_string(count);
}

// Null while there is no app delegate or account provider; createBackup then falls back to the
// general backup failure.
std::shared_ptr<UserAccount> runningOpenProfile() {
    const auto app = ZembraLedrixAppDelegate::appDelegate();
    const auto& profiles = app ? app->accountProvider() : nullptr;
    return profiles ? profiles->lastAccount() : nullptr;
}

} // namespace

// Two drivers may run in one process (tests); each works on the profile it was made for while
// one of its steps runs. In the program the open profile is always the driver's.
class SyncPicker::ProfileInUse {
public:
    explicit ProfileInUse(const SyncPicker& driver) {
        auto mine = driver.profileStore_.lock();
        previous_ = openDataStore();
        // If the driver's store is gone or already open, nothing is switched, and the destructor
        // then leaves the open store as it finds it, even if the step itself changed it.
        if (mine && mine != previous_) {
            setOpenDataStore(mine);
            switched_ = true;
        }
    }
    ~ProfileInUse() {
        if (switched_)
            setOpenDataStore(previous_);
    }
    ProfileInUse(const ProfileInUse&) = delete;
    ProfileInUse& operator=(const ProfileInUse&) = delete;

private:
    std::shared_ptr<OpenDataStore> previous_;
    bool switched_ = false;
};

// --- Creating ---------------------------------------------------------------------------------

SyncPicker::SyncPicker(std::shared_ptr<BaseProvider> store,
                       std::weak_ptr<SyncPickerDelegate> delegate)
    : store_(std::move(store)), delegate_(std::move(delegate)) {
    // ProfileInUse reads profileStore_, so this comes before the guard. The guard then makes this
    // profile's store the open one while the logic objects are fetched and the journal is filled.
    profileStore_ = dataStoreOf(store_);
    ProfileInUse inUse(*this);
    if (store_) {
        deviceSyncLogic_ = store_->getLogicForType<DeviceSync>();
        syncLogic_ = store_->getLogicForType<Sync>();
    }
    payload_ = std::make_unique<BluetoothSyncLogic>(syncLogic_);
    // createBackup and restoreJoinedBackup reach the profile and the restore through these two
    // functions, and treat an empty function as a failure.
    profiles_.openProfile = runningOpenProfile;
    profiles_.restore = [](const BackupFileInfo& backup, const std::string& password) {
        return Backuper::restoreBackupWithEditAccount(backup, password);
    };
    if (syncLogic_) {
        const bool sendMade = BluetoothSyncLogic::createPath(payload_->sendPath());
        const bool receiveMade = BluetoothSyncLogic::createPath(payload_->receivePath());
        // The first device sync of a profile carries the whole books.
        if (sendMade && receiveMade && !syncLogic_->fillDatabaseSync())
            debugLog("SyncPicker: the change journal could not be filled for the first sync");
        // sendFile sends whatever lies in the send folder, so files left from an earlier exchange
        // must not be there; the receive folder starts empty likewise.
        BluetoothSyncLogic::clearPath(payload_->sendPath());
        BluetoothSyncLogic::clearPath(payload_->receivePath());
    }
    needSendData_ = false;
    // The gate in checkNeedSendData starts closed: no file goes out until archiveData or
    // prepareBackup has finished with the payload and set this to false.
    preparingDataActive_ = true;
}

SyncPicker::~SyncPicker() {
    stopIdleTimer();
    // Disconnects at once and not through invalidateSession, whose queued disconnect exists to let
    // a last message out. The session may outlive the driver, so its callbacks are taken off as
    // well.
    if (link_)
        link_->disconnectFromAllPeers();
    if (session_) {
        session_->setDelegate({});
        session_->setDataReceiveHandler({});
    }
}

// --- Searching and connecting -------------------------------------------------------------------

void SyncPicker::startPicker() {
    ProfileInUse inUse(*this);
    // With peerID_ empty, state changes from the peer of an earlier session no longer pass
    // sessionPeerDidChangeState.
    peerID_.clear();
    clearSession();
    if (syncLogic_)
        syncLogic_->stopiCloud();
    // The settings always ask for a backup before a sync.
    createBackup(true);
    auto presenter = delegate_.lock() ? delegate_.lock()->syncPickerPresenter() : nullptr;
    if (presenter) {
        // A picker still open from an earlier search must not report a peer or a cancel into this
        // one.
        if (picker_)
            picker_->setDelegate({});
        picker_ = std::make_shared<platform::PeerPickerController>();
        picker_->setDelegate(weak_from_this());
        picker_->showFrom(*presenter);
    }
    // Keeps the screen awake during search and exchange. invalidateSession turns the system's
    // timer back on when a link ends, the cancel callback when the search is given up.
    platform::Application::sharedApplication().setIdleTimerDisabled(true);
}

std::shared_ptr<platform::PeerSession>
SyncPicker::peerPickerControllerSessionForConnectionType(platform::PeerPickerController&) {
    auto session = platform::PeerSession::make(
        kSessionID, platform::Application::sharedApplication().deviceName());
    // State changes may come before the peer is chosen; sessionPeerDidChangeState drops them while
    // session_ is not yet this session.
    session->setDelegate(weak_from_this());
    return session;
}

void SyncPicker::peerPickerControllerDidConnectPeerToSession(
    platform::PeerPickerController& picker, const std::string& peerID,
    const std::shared_ptr<platform::PeerSession>& session) {
    // Holds the driver for the whole call, in case dismissing the picker lets go of its last other
    // owner.
    auto keep = shared_from_this();
    picker.setDelegate({});
    if (picker.presentingViewController())
        picker.dismissModalViewControllerAnimated(true);
    session_ = session;
    peerID_ = peerID;
    session_->setDelegate(weak_from_this());
    std::weak_ptr<SyncPicker> weak = weak_from_this();
    // The handler is stored in the session itself, so a strong pointer in it would make the
    // session keep itself alive. The comparison in the handler drops data from a session that has
    // since been replaced.
    std::weak_ptr<platform::PeerSession> weakSession = session_;
    session_->setDataReceiveHandler(
        [weak, weakSession](const platform::Bytes& data, const std::string&) {
            auto driver = weak.lock();
            if (driver && driver->session_ == weakSession.lock())
                driver->receiveData(data);
        });
    // If the peer is connected by now, no further Connected change need follow, so connectLink
    // sends the device info itself; otherwise linkDidChangeState sends it.
    connectLink(std::make_shared<PeerSessionLink>(session_, peerID),
                session_->connectedPeer() == peerID);
}

void SyncPicker::peerPickerControllerDidCancel(platform::PeerPickerController& picker) {
    picker.setDelegate({});
    if (session_) {
        invalidateSession();
        session_.reset();
    }
    platform::Application::sharedApplication().setIdleTimerDisabled(false);
}

void SyncPicker::connectLink(std::shared_ptr<SyncSessionLink> link, bool alreadyConnected) {
    link_ = std::move(link);
    std::weak_ptr<SyncPicker> weak = weak_from_this();
    // Long payload steps hold the main queue; their progress calls give keepAlive its chance to
    // speak to the partner meanwhile. The weak pointer keeps payload_, which the driver owns, from
    // owning the driver in turn.
    payload_->setWorkProgress([weak] {
        if (auto driver = weak.lock())
            driver->keepAlive();
    });
    // Steps queued for an earlier link carry the old number and return without acting.
    ++generation_;
    deviceInfoSent_ = false;
    showWaitWindow();
    if (alreadyConnected)
        sendDeviceInfo();
}

void SyncPicker::sessionPeerDidChangeState(platform::PeerSession& session,
                                           const std::string& peerID, platform::PeerState state) {
    if (session_.get() != &session || peerID != peerID_)
        return;
    linkDidChangeState(state);
}

void SyncPicker::linkDidChangeState(platform::PeerState state) {
    if (!link_)
        return;
    switch (state) {
    case platform::PeerState::Connected:
        // Connected may be reported again, or after connectLink has sent the info; a second device
        // info would make the partner abort.
        if (!deviceInfoSent_)
            sendDeviceInfo();
        break;
    case platform::PeerState::Unavailable:
    case platform::PeerState::Disconnected: {
        // Behind the messages that arrived before it, which take the same two steps.
        const std::uint64_t generation = generation_;
        later(kMessageDelay, [generation](SyncPicker& driver) {
            driver.later(kMessageDelay, [generation](SyncPicker& again) {
                // Compared here, after both delays, so an exchange that ended or was restarted in
                // the meantime is left alone.
                if (generation == again.generation_ && again.link_)
                    again.unavailableSession();
            });
        });
        break;
    }
    default:
        break;
    }
}

// --- Ending -------------------------------------------------------------------------------------

void SyncPicker::clearSession() {
    // Works with or without a link, since it runs before a search as well as after an exchange. It
    // does not touch shownAlert_, so completeExchange can show its alert first and clear
    // afterwards.
    setWaitSubText("");
    invalidateSession();
    sendDataState_ = 0;
    receiveDataState_ = 0;
    if (payload_) {
        BluetoothSyncLogic::clearPath(payload_->sendPath());
        BluetoothSyncLogic::clearPath(payload_->receivePath());
    }
    exchangeBackup_ = false;
    exchangeCategory_ = false;
    sendBackup_ = false;
    needSendData_ = false;
    deviceInfoReceived_ = false;
    recordOfYouReceived_ = false;
    firstQuestionApplies_ = false;
    ownAnswerSent_ = false;
    answerReceived_ = false;
    startMergeReceived_ = false;
    categoriesSent_ = false;
    allSentSent_ = false;
    consentAsked_ = false;
    nextFileIndex_ = 0;
    announcedFileCount_ = 0;
    // No file has the index -1, so an acknowledgement cannot fit before sendFile has sent
    // something.
    lastSentIndex_ = -1;
    receivedBackup_.reset();
    stopIdleTimer();
    idleHeld_ = false;
    sendFileNames_.reset();
    preparedFile_.reset();
    sessionIdleSuspended_ = false;
    ownMergeDone_ = false;
    partnerMerged_ = false;
    // Ended without telling the user (the screen was left): the record stays for the next start.
    mergeRecorded_ = false;
}

void SyncPicker::invalidateSession() {
    // Raised even without a link, so that steps still queued for the old exchange drop out. The
    // two data states stay as they are, because unavailableSession reads them afterwards;
    // clearSession resets them.
    ++generation_;
    if (!link_)
        return;
    platform::Application::sharedApplication().setIdleTimerDisabled(false);
    // With link_ empty, sends return early and arriving data is dropped, while the moved pointer
    // keeps the connection itself alive for the delayed disconnect.
    auto link = std::move(link_);
    link_.reset();
    // The last message (an error, "done") is still on its way: the connection ends a moment
    // later, while nothing more is handled here.
    platform::Queue::main().after(kStepDelay, [link] { link->disconnectFromAllPeers(); });
    if (session_) {
        session_->setAvailable(false);
        session_->setDataReceiveHandler({});
        session_->setDelegate({});
    }
}

void SyncPicker::escapeViewController() {
    // Starts again what startPicker stopped. The weak pointer lets the profile close in the
    // meantime, in which case nothing is started.
    std::weak_ptr<SyncLogic> journal = syncLogic_;
    platform::Queue::global().async([journal] {
        if (auto logic = journal.lock())
            logic->startiCloud();
    });
}

// Design note 3: the user learns that the exchange failed (and may search again) instead of
// finding the picker searching as if nothing had happened.
void SyncPicker::unavailableSession() {
    hideFirstSyncQuestion();
    invalidateSession();
    // A merge (or restore) under way ends first and then decides (design note 2).
    const bool finishing = sendDataState_ == 3 || receiveDataState_ == 3;
    if ((finishing && !ownMergeDone_) || (sendDataState_ == 1 && exchangeBackup_))
        return;
    debugLog("SyncPicker: the exchange ends: the partner went away");
    syncError();
}

// --- Sending ------------------------------------------------------------------------------------

bool SyncPicker::sendArchive(const MessageSync& message) {
    // False covers a missing link, a message that cannot be archived and a send the link refused.
    if (!link_ || !link_->isAvailable())
        return false;
    try {
        return sendArchived(message.archiverData());
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH sendMessage ") + failure.what());
        return false;
    }
}

bool SyncPicker::sendArchived(const platform::Bytes& archive) {
    if (!link_ || !link_->isAvailable() || !link_->sendData(archive))
        return false;
    // Counted and timed after the link took the data, so keepAlive measures the silence since the
    // last message that really went out.
    ++messagesSent_;
    lastSentAt_ = platform::Clock::now();
    return true;
}

// Design note 3: called from inside the long steps, which hold the main queue.
void SyncPicker::keepAlive() {
    if (!link_ || !link_->isAvailable())
        return;
    const platform::Date now = platform::Clock::now();
    // A negative value means the clock was set back; a keep-alive then goes out at once instead of
    // waiting for the clock to catch up.
    const double silent = now.timeIntervalSinceDate(lastSentAt_);
    if (silent >= 0 && silent < kKeepAliveInterval)
        return;
    MessageSync message;
    message.type = MessageSync::kTypeKeepAlive;
    sendArchive(message);
}

void SyncPicker::sendMessage(std::int32_t type) {
    // Sends a message that carries nothing but its type and then moves the states to what that
    // type commits this side to. Without a link neither happens.
    if (!link_ || !link_->isAvailable())
        return;
    MessageSync message;
    message.type = type;
    sendArchive(message);
    switch (type) {
    case MessageSync::kTypeAllSent:
        sendDataState_ = 1;
        allSentSent_ = true;
        // After an ordinary payload the partner's files come next. Having sent categories, this
        // side waits for 'start merge' instead, and having sent a backup, for 'done', so no files
        // are expected then.
        if (receiveDataState_ != 1 && !exchangeCategory_ && !exchangeBackup_)
            receiveDataState_ = 2;
        break;
    case MessageSync::kTypeReplaceChosen:
        // Choosing replace means this side takes over the partner's profile: it expects files at
        // once, and they are the parts of a backup.
        receiveDataState_ = 2;
        exchangeBackup_ = true;
        break;
    case MessageSync::kTypeStartMerge:
        receiveDataState_ = 2;
        // The payload is written while the partner sends its own. needSendData_ is still false, so
        // the files wait until the partner's 'all sent' leads to sendMyData.
        prepareData();
        break;
    case MessageSync::kTypeMergeChosen:
        receiveDataState_ = 2;
        break;
    default:
        break;
    }
    // An error ends the exchange, and after 'done' the caller decides: unarchiveData restarts the
    // timer itself if it still waits for the partner.
    if (type != MessageSync::kTypeDone && type != MessageSync::kTypeError)
        restartIdleTimer();
}

void SyncPicker::sendDeviceInfo() {
    if (!deviceSyncLogic_)
        return;
    deviceInfoSent_ = true;
    // Kept because the handshake compares versions with it and fills in its deviceSyncCount, and
    // isStarter compares the device ids.
    myDeviceSync_ = deviceSyncLogic_->getMyDeviceSync();
    MessageSync message;
    message.type = MessageSync::kTypeDeviceInfo;
    message.data = myDeviceSync_;
    message.count = 1;
    restartIdleTimer();
    sendArchive(message);
}

void SyncPicker::prepareData() {
    // Closes the gate before the step is queued, so a sendMyData called right after this waits for
    // archiveData. The delay lets the new wait text appear before the writing holds the main
    // queue.
    preparingDataActive_ = true;
    restartIdleTimer();
    setWaitSubText(localizedString("SyncArchiveTitle"));
    later(kStepDelay, [](SyncPicker& driver) { driver.archiveData(); });
}

void SyncPicker::archiveData() {
    // The count settled in the handshake; it is 0 for a partner this device has no record of.
    const std::int32_t pairCount = otherDeviceSync_ ? otherDeviceSync_->syncCount : 0;
    const bool written = exchangeCategory_ ? payload_->archiveCategoryToSyncCount(pairCount)
                                           : payload_->archiveDataToSyncCount(pairCount);
    // The gate opens before checkNeedSendData below, which starts the files if sendMyData has
    // already asked for them.
    preparingDataActive_ = false;
    restartIdleTimer();
    if (!written)
        return abortExchange("the payload files could not be written");
    checkNeedSendData();
}

void SyncPicker::sendMyData() {
    if (link_ && link_->isAvailable()) {
        // This records the wish to send; the files may not be written yet. State 2 already makes
        // the receiveMessageType methods turn away a second request meanwhile.
        needSendData_ = true;
        sendDataState_ = 2;
        checkNeedSendData();
    } else {
        needSendData_ = false;
    }
}

void SyncPicker::checkNeedSendData() {
    // Reached from sendMyData and from archiveData. Whichever comes second finds the request made
    // and the payload ready, and starts with file 0. Clearing needSendData_ keeps a later call
    // from starting over.
    if (!needSendData_ || sendDataState_ != 2 || preparingDataActive_)
        return;
    needSendData_ = false;
    setWaitSubText(localizedString("SyncSendTitle"));
    sendFile(0);
}

// Sends one file and returns; the partner's acknowledgement leads back here with the next index,
// and the index past the end sends 'all sent'. With three files the calls run 0, 1, 2 and then 3.
// An empty folder goes straight to 'all sent'.
bool SyncPicker::sendFile(std::int32_t index) {
    auto& files = platform::FileManager::defaultManager();
    // The folder does not change while it is sent: listed once per send, not once per file (a
    // large profile makes tens of thousands of parts).
    if (index == 0 || !sendFileNames_) {
        sendFileNames_ = files.contentsOfDirectoryAtPath(payload_->sendPath())
                             .value_or(std::vector<std::string>{});
        // A file's number is its place in this order, not the number in its name: payee_10.plist
        // sorts before payee_2.plist.
        std::sort(sendFileNames_->begin(), sendFileNames_->end());
        preparedFile_.reset();
    }
    const auto count = static_cast<std::int32_t>(sendFileNames_->size());
    if (index >= count) {
        sendFileNames_.reset();
        preparedFile_.reset();
        if (exchangeCategory_)
            categoriesSent_ = true;
        // sendMessage reads exchangeCategory_ to tell whether files are expected next, so the flag
        // is cleared after it. categoriesSent_ keeps the fact for the 'start merge' that follows.
        sendMessage(MessageSync::kTypeAllSent);
        exchangeCategory_ = false;
        return true;
    }
    std::optional<platform::Bytes> archive;
    // The prepared message serves just the index it was made for. Otherwise the message is built
    // here, as for file 0 or when the acknowledgement was worked before the queued preparation.
    if (preparedFile_ && preparedFile_->index == index)
        archive = std::move(preparedFile_->archive);
    else
        archive = fileArchive(index);
    preparedFile_.reset();
    bool sent = false;
    if (archive) {
        lastSentIndex_ = index;
        sent = sendArchived(*archive);
    }
    if (sent) {
        setWaitProgress("SyncSendTitle", index + 1, count);
        prepareFile(index + 1);
        return true;
    }
    // The error has to go out before choiseWhenError, which drops the link.
    sendMessage(MessageSync::kTypeError);
    sendDataState_ = 4;
    choiseWhenError();
    return false;
}

std::optional<platform::Bytes> SyncPicker::fileArchive(std::int32_t index) const {
    // Nothing comes back for an index outside the list, a file that cannot be read or a message
    // that cannot be archived. sendFile turns that into an error; prepareFile leaves it to
    // sendFile to try again.
    if (!sendFileNames_ || index < 0 || index >= static_cast<std::int32_t>(sendFileNames_->size()))
        return std::nullopt;
    MessageSync message;
    message.type = MessageSync::kTypeFile;
    message.number = index;
    message.count = static_cast<std::int32_t>(sendFileNames_->size());
    message.name = (*sendFileNames_)[std::size_t(index)];
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(
        platform::appendingPathComponent(payload_->sendPath(), message.name));
    if (!bytes)
        return std::nullopt;
    message.data = std::move(*bytes);
    try {
        return message.archiverData();
    } catch (const std::exception& failure) {
        debugLog(std::string("CRASH sendFile ") + failure.what());
        return std::nullopt;
    }
}

// The next file's message is made while the partner stores the one in flight, so that its
// acknowledgement is answered at once. It is still sent only then: one file is in flight.
void SyncPicker::prepareFile(std::int32_t index) {
    if (!sendFileNames_ || index >= static_cast<std::int32_t>(sendFileNames_->size()))
        return;
    const std::uint64_t generation = generation_;
    later(0, [generation, index](SyncPicker& driver) {
        // While file 4 is in flight, lastSentIndex_ is 4 and file 5 is prepared. If the
        // acknowledgement was worked first, sendFile(5) has raised it to 5, and this late step
        // drops out.
        if (generation != driver.generation_ || driver.sendDataState_ != 2 ||
            driver.lastSentIndex_ != index - 1 || driver.preparedFile_)
            return;
        if (auto archive = driver.fileArchive(index))
            driver.preparedFile_ = PreparedFile{index, std::move(*archive)};
    });
}

// --- The replace case
// -----------------------------------------------------------------------------

std::optional<BackupFileInfo> SyncPicker::createBackup(bool showFailure) {
    // A backup counts as made when the written file passes checkFileForBackup and carries this
    // profile's primary key. Without a profile, or when that check fails, the general failure text
    // stands.
    auto profile = profiles_.openProfile ? profiles_.openProfile() : nullptr;
    BackupFailure failure{localizedString("BackupErrorTitle"), ""};
    if (profile) {
        const std::string fileName =
            Backuper::backupFileName(profile->name(), platform::Date::now());
        auto failed = Backuper::createBackupWithName(fileName, *profile, true);
        if (!failed) {
            auto made = Backuper::checkFileForBackup(
                platform::appendingPathComponent(Backuper::backupPath(), fileName));
            if (made && made->accountPrimaryKey == profile->primaryKey())
                return made;
        } else {
            failure = *failed;
        }
    }
    // startPicker wants the alert; prepareBackup passes false, because it ends the exchange
    // through abortExchange itself.
    if (showFailure) {
        hideWaitWindow();
        clearSession();
        Messager::showAlertWihTitle(failure.name, failure.reason);
    }
    return std::nullopt;
}

void SyncPicker::prepareBackup() {
    exchangeBackup_ = true;
    sendBackup_ = true;
    preparingDataActive_ = true;
    restartIdleTimer();
    auto info = store_ ? store_->systemInfo() : std::nullopt;
    const std::int32_t ownCount = info ? info->syncCount : 0;
    // One above both counters: with 4 from the partner and 7 here it is 8.
    const std::int32_t next =
        std::max(otherDeviceSync_ ? otherDeviceSync_->deviceSyncCount : 0, ownCount) + 1;
    DeviceSync self;
    self.deviceId = myDeviceSync_ ? myDeviceSync_->deviceId : std::string();
    self.deviceName = myDeviceSync_ ? myDeviceSync_->deviceName : std::nullopt;
    self.syncCount = next;
    self.systemDate = platform::Date::now();
    // This device's record and the raised count go into the books just for the backup, so that the
    // copy the partner restores contains them. Both are taken out again below, whether or not the
    // backup was made; completeExchange writes the lasting values.
    deviceSyncLogic_->updateDeviceSync(self);
    deviceSyncLogic_->saveNewSyncCount(next);
    // The backup made now, of this profile, by its own path (not the newest of any profile).
    auto backup = createBackup(false);
    const bool split = backup && payload_->splitBackup(*backup);
    deviceSyncLogic_->deleteDeviceSync(self);
    deviceSyncLogic_->saveNewSyncCount(ownCount);
    preparingDataActive_ = false;
    restartIdleTimer();
    if (!split)
        return abortExchange("the backup to send could not be made");
}

void SyncPicker::restoreBackup() {
    auto backup = payload_->joinBackup();
    if (!backup)
        return abortExchange("the received backup is incomplete");
    // Kept for the password alert, whose answer arrives in a later call.
    receivedBackup_ = backup;
    if (backup->hasPassword())
        return askBackupPassword(false);
    restoreJoinedBackup(*backup, "");
}

void SyncPicker::askBackupPassword(bool again) {
    // The user may take any time to type while the partner has no more files to send, so its
    // silence must not count. restoreJoinedBackup or the cancel branch releases the hold.
    holdIdleTimer(true);
    hideWaitWindow();
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString(again ? "SyncBackupPasswordWrong" : "SyncBackupPasswordTitle"),
        receivedBackup_ ? receivedBackup_->accountName : std::nullopt, weak_from_this(),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("OkButtonTitle")});
    alert->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
    alert->setTag(kPasswordAlertTag);
    alert->setAccessibilityLabel("SyncBackupPassword");
    shownAlert_ = alert;
    alert->show();
}

void SyncPicker::restoreJoinedBackup(const BackupFileInfo& backup, const std::string& password) {
    holdIdleTimer(false);
    const bool restored = profiles_.restore && profiles_.restore(backup, password);
    receivedBackup_.reset();
    if (!restored)
        return syncError();
    BluetoothSyncLogic::clearPath(payload_->sendPath());
    BluetoothSyncLogic::clearPath(payload_->receivePath());
    showCompleteAlert();
    clearSession();
}

// --- Receiving
// ------------------------------------------------------------------------------------

void SyncPicker::receiveData(const platform::Bytes& data) {
    // The generation is taken on arrival, so bytes that came over an old link are dropped even if
    // a new link is up when the step runs.
    const std::uint64_t generation = generation_;
    later(kMessageDelay,
          [data, generation](SyncPicker& driver) { driver.receiveMessage(data, generation); });
}

void SyncPicker::receiveMessage(const platform::Bytes& data, std::uint64_t generation) {
    if (generation != generation_ || !link_ || data.empty())
        return;
    std::shared_ptr<MessageSync> message;
    try {
        message = MessageSync::unarchive(data);
    } catch (const std::exception& failure) {
        debugLog(std::string("SyncPicker: a message that does not decode: ") + failure.what());
        return abortExchange("a message that does not decode");
    }
    // An archive without a root object is passed over, unlike one that does not decode, which ends
    // the exchange.
    if (!message)
        return;
    later(kMessageDelay,
          [message, generation](SyncPicker& driver) { driver.workMessage(message, generation); });
}

void SyncPicker::workMessage(const std::shared_ptr<MessageSync>& message,
                             std::uint64_t generation) {
    // Checked again, because the exchange may have ended between decoding and this step.
    if (generation != generation_ || !link_)
        return;
    ++messagesReceived_;
    const std::int32_t type = message->type;
    // Any message that gets this far, keep-alives and unknown types included, shows that the
    // partner is there and starts the time-out afresh.
    restartIdleTimer();
    // An error is taken at any stage, so it is tested before the handshake order.
    if (type == MessageSync::kTypeError) {
        if (receiveDataState_ == 2)
            receiveDataState_ = 4;
        return choiseWhenError();
    }
    if (type < 1 || type > 10)
        return;
    // The handshake has a fixed order: device info, then the record of this device, then the rest.
    // The later cases count on otherDeviceSync_ and myDeviceSync_, which those two steps fill.
    if (!deviceInfoReceived_ && type != MessageSync::kTypeDeviceInfo)
        return abortExchange("a message before the partner's device info");
    switch (type) {
    case MessageSync::kTypeDeviceInfo:
        if (deviceInfoReceived_)
            return abortExchange("a second device info");
        deviceInfoReceived_ = true;
        return handshakeDeviceInfo(*message);
    case MessageSync::kTypeMyRecordOfYou:
        if (recordOfYouReceived_)
            return abortExchange("a second record of this device");
        recordOfYouReceived_ = true;
        return handshakeRecordOfYou(*message);
    default:
        break;
    }
    if (!recordOfYouReceived_)
        return abortExchange("a message before the partner's record of this device");
    switch (type) {
    case MessageSync::kTypeAllSent: {
        // After files 0, 1 and 2 of 3, nextFileIndex_ and announcedFileCount_ are both 3. A sender
        // with no files leaves both at 0, which passes too.
        if (receiveDataState_ != 2 || nextFileIndex_ != announcedFileCount_)
            return abortExchange("'all sent' before every file arrived");
        receiveDataState_ = 1;
        // Zeroed because a categories exchange is followed by a second round of files, counted
        // from 0 again.
        nextFileIndex_ = 0;
        announcedFileCount_ = 0;
        restartIdleTimer();
        // What follows depends on what arrived. Categories are read in first, a backup is
        // restored, and ordinary files either give this side its turn to send (state 0) or, with
        // both directions through (state 1), start the merge.
        if (exchangeCategory_) {
            exchangeCategory_ = false;
            setWaitSubText(localizedString("SyncUnarchiveTitle"));
            later(kStepDelay, [](SyncPicker& driver) { driver.unarchiveCategory(); });
        } else if (exchangeBackup_) {
            // The backup arrived whole: the sender may finish; this side restores.
            sendMessage(MessageSync::kTypeDone);
            syncSuccess();
        } else if (sendDataState_ == 0) {
            sendMyData();
        } else if (sendDataState_ == 1) {
            // Both sides have everything: this side merges first, then says so with 4.
            syncSuccess();
        }
        return;
    }
    case MessageSync::kTypeFile:
        return workFile(*message);
    case MessageSync::kTypeDone:
        // 'Done' comes in two places. After this side's merge it closes the exchange; before it,
        // the partner has merged or restored first and this side's turn comes now.
        if (ownMergeDone_) {
            partnerMerged_ = true;
            return completeExchange();
        }
        if (!allSentSent_ || sendDataState_ != 1 || (!exchangeBackup_ && receiveDataState_ != 1))
            return abortExchange("'done' before every file went both ways");
        partnerMerged_ = true;
        // Cleared so that unarchiveData takes the merge path and not restoreBackup, which is for
        // the receiver of a backup; sendBackup_ still marks this side as the sender.
        exchangeBackup_ = false;
        return syncSuccess();
    case MessageSync::kTypeReplaceChosen:
        if (!acceptAnswer())
            return;
        hideFirstSyncQuestion();
        return showReplaceConsent();
    case MessageSync::kTypeStartMerge: {
        // 'Start merge' fits in three places: on the side that does not start, when no question
        // applied; after this side sent its categories; and while the first-sync question applies
        // here without an answer from the partner. Elsewhere it is passed over.
        const bool ordinary = !isStarter() && !firstQuestionApplies_ && !categoriesSent_;
        const bool afterCategories = categoriesSent_ && sendDataState_ == 1;
        const bool overQuestion = !isStarter() && firstQuestionApplies_ && !answerReceived_;
        if (startMergeReceived_ || !(ordinary || afterCategories || overQuestion))
            return;
        startMergeReceived_ = true;
        if (overQuestion)
            dropOwnAnswer();
        exchangeCategory_ = false;
        if (afterCategories) {
            // The categories were one full round of sending. Back at 0, the payload can go as a
            // second round, and 'done' is refused until it has gone out.
            sendDataState_ = 0;
            allSentSent_ = false;
        }
        hideFirstSyncQuestion();
        later(kStepDelay, [](SyncPicker& driver) { driver.receiveMessageTypeMerge(); });
        return;
    }
    case MessageSync::kTypeMergeChosen:
        if (!acceptAnswer())
            return;
        hideFirstSyncQuestion();
        later(kStepDelay, [](SyncPicker& driver) { driver.receiveMessageTypeCategory(); });
        return;
    case MessageSync::kTypeFileStored:
        // One file is in flight at a time, so the number has to be the last one sent.
        if (sendDataState_ != 2 || message->number != lastSentIndex_)
            return abortExchange("an acknowledgement of a file not sent");
        sendFile(message->number + 1);
        return;
    default:
        return;
    }
}

// The partner's answer to the first-sync question (design note 5).
bool SyncPicker::acceptAnswer() {
    if (!firstQuestionApplies_ || answerReceived_ || startMergeReceived_)
        return false;
    // An own answer sets receiveDataState_ to 2, so a state other than 0 is allowed together with
    // ownAnswerSent_; otherwise no files may have begun to move.
    if (sendDataState_ != 0 || (receiveDataState_ != 0 && !ownAnswerSent_))
        return false;
    // Both users may answer at once. The starter's answer stands and it passes over the other one;
    // the other side withdraws its own and follows, so both carry out the same exchange.
    if (ownAnswerSent_) {
        if (isStarter())
            return false;
        dropOwnAnswer();
    }
    answerReceived_ = true;
    return true;
}

void SyncPicker::dropOwnAnswer() {
    if (!ownAnswerSent_)
        return;
    // Undoes what the sheet's callback and sendMessage set for the own answer, so the partner's
    // choice starts from idle states.
    ownAnswerSent_ = false;
    receiveDataState_ = 0;
    exchangeCategory_ = false;
    exchangeBackup_ = false;
}

void SyncPicker::workFile(const MessageSync& message) {
    if (receiveDataState_ != 2)
        return abortExchange("a file while no files were expected");
    // With file 2 of 5 expected, just number 2 with count 5 passes. File 0 sets the count, and the
    // files after it must repeat it.
    if (message.number != nextFileIndex_ || message.count < 1 || message.number >= message.count ||
        (nextFileIndex_ > 0 && message.count != announcedFileCount_))
        return abortExchange("a file out of order");
    announcedFileCount_ = message.count;
    setWaitProgress("SyncReceiveTitle", message.number + 1, message.count);
    std::optional<platform::PropertyListData> bytes;
    if (const auto* data = message.fileBytes())
        bytes = *data;
    if (!payload_->receiveFile(message.name, bytes))
        return abortExchange("a received file that could not be stored");
    ++nextFileIndex_;
    restartIdleTimer();
    MessageSync stored;
    // This acknowledgement asks for the next file, so it goes out after the file is stored and
    // counted.
    stored.type = MessageSync::kTypeFileStored;
    stored.number = message.number;
    stored.count = 1;
    sendArchive(stored);
}

// --- Handshake
// ------------------------------------------------------------------------------------

void SyncPicker::handshakeDeviceInfo(const MessageSync& message) {
    auto partner = message.deviceSync();
    otherDeviceSync_ = partner;
    if (!partner || !deviceSyncLogic_)
        return abortExchange("device info without a device");
    // The partner's info can come before this side has sent its own; the comparison below needs
    // myDeviceSync_.
    if (!myDeviceSync_)
        sendDeviceInfo();
    if (partner->version != myDeviceSync_->version) {
        // The error goes first, because showOldVersionMessage clears the session and with it the
        // link.
        sendMessage(MessageSync::kTypeError);
        return showOldVersionMessage();
    }
    auto record = deviceSyncLogic_->getDeviceSync(partner->deviceId);
    // The count in this side's own record replaces the one the partner sent. Without a record both
    // counts become 0, which handshakeRecordOfYou takes as one sign of a first sync.
    if (record) {
        otherDeviceSync_->syncCount = record->syncCount;
        myDeviceSync_->deviceSyncCount = record->syncCount;
    } else {
        record = DeviceSyncLogic::freshPartnerRecord(*partner);
        myDeviceSync_->deviceSyncCount = 0;
        otherDeviceSync_->syncCount = 0;
    }
    // The partner gets this device's record of it, or a fresh one, and compares it with its own in
    // handshakeRecordOfYou.
    MessageSync answer;
    answer.type = MessageSync::kTypeMyRecordOfYou;
    answer.data = record;
    answer.count = 1;
    sendArchive(answer);
}

void SyncPicker::handshakeRecordOfYou(const MessageSync& message) {
    auto record = message.deviceSync();
    if (!record)
        return abortExchange("a record of this device without a device");
    if (!otherDeviceSync_)
        otherDeviceSync_ = record;
    // The smaller count wins: with 7 recorded here and 5 in the partner's record, 5 is what
    // archiveData later passes to the payload.
    if (record->syncCount < otherDeviceSync_->syncCount)
        otherDeviceSync_->syncCount = record->syncCount;
    if (otherDeviceSync_->version < 1)
        return;
    const auto profileKey = dataStoreOf(store_) ? dataStoreOf(store_)->accountPrimaryKey() : "";
    // The question comes up when both counts are 0 and the profile keys differ. Two devices that
    // hold the same profile merge without it.
    if (otherDeviceSync_->syncCount == 0 && myDeviceSync_->deviceSyncCount == 0 &&
        otherDeviceSync_->accountPrimaryKey.value_or("") != profileKey) {
        firstQuestionApplies_ = true;
        return showFirstSyncQuestion();
    }
    // Both sides get here; the one with the greater device id speaks, and the other waits for its
    // 'start merge'.
    if (isStarter())
        sendMessage(MessageSync::kTypeStartMerge);
}

bool SyncPicker::isStarter() const {
    // Both devices make this string comparison with the ids swapped, so two different ids give
    // opposite answers without another message: of "A1" and "B1", "B1" starts.
    return myDeviceSync_ && otherDeviceSync_ &&
           myDeviceSync_->deviceId > otherDeviceSync_->deviceId;
}

// --- The first-sync question and the consent
// --------------------------------------------------------

void SyncPicker::showFirstSyncQuestion() {
    // The user may take as long as needed; hideFirstSyncQuestion or the dismissal callback
    // releases the hold.
    holdIdleTimer(true);
    auto sheet = std::make_shared<platform::ActionSheet>(
        localizedString("FirstSyncQuestionTitle"), weak_from_this(), std::nullopt, std::nullopt,
        std::vector<std::string>{localizedString("SyncMerge"), localizedString("SyncReplace")});
    sheet->setActionSheetStyle(platform::ActionSheetStyle::BlackTranslucent);
    sheet->setTag(kFirstQuestionTag);
    showFirstQuestion_ = sheet;
    auto app = ZembraLedrixAppDelegate::appDelegate();
    if (app && app->waitView())
        sheet->showInView(*app->waitView());
    else if (app && app->window())
        sheet->showInView(*app->window());
}

void SyncPicker::hideFirstSyncQuestion() {
    if (!showFirstQuestion_)
        return;
    // The dismissal may call back and reset showFirstQuestion_, so a local pointer holds the
    // sheet. Index -1 matches neither button and sends no answer.
    auto sheet = showFirstQuestion_;
    if (sheet->isVisible())
        sheet->dismissWithClickedButtonIndex(-1, false);
    showFirstQuestion_.reset();
    holdIdleTimer(false);
}

void SyncPicker::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
    if (sheet.tag() != kFirstQuestionTag)
        return;
    showFirstQuestion_.reset();
    holdIdleTimer(false);
    // The exchange may have moved on while the sheet was up, for instance through the partner's
    // answer; a late tap then counts for nothing.
    if (!link_ || sendDataState_ == 2 || receiveDataState_ == 2 || answerReceived_ ||
        startMergeReceived_)
        return;
    // This call comes from the interface and not through later, so it has to select the profile
    // itself.
    ProfileInUse inUse(*this);
    // The sheet is given no cancel button, so the indices follow the titles: 0 is merge, 1 is
    // replace.
    if (index == 1) {
        ownAnswerSent_ = true;
        sendMessage(MessageSync::kTypeReplaceChosen);
    } else if (index == 0) {
        ownAnswerSent_ = true;
        exchangeCategory_ = true;
        sendMessage(MessageSync::kTypeMergeChosen);
    }
}

void SyncPicker::showReplaceConsent() {
    holdIdleTimer(true);
    // Marks the question as open. The click handler clears it, so one consent starts one backup.
    consentAsked_ = true;
    const std::string partner =
        otherDeviceSync_ && otherDeviceSync_->deviceName ? *otherDeviceSync_->deviceName : "";
    auto alert = std::make_shared<UICustomAlertView>(
        localizedString("SyncReplaceConsentTitle"),
        localizedString("SyncReplaceConsentMessage") + "\n" + partner, weak_from_this(),
        localizedString("CancelButtonTitle"),
        std::vector<std::string>{localizedString("SyncSendProfile")});
    alert->setTag(kConsentAlertTag);
    alert->setAccessibilityLabel("SyncReplaceConsent");
    shownAlert_ = alert;
    alert->show();
}

void SyncPicker::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    // syncPickerDidFinish may release the driver's last other owner, so this pointer holds it to
    // the end of the call.
    auto keep = shared_from_this();
    ProfileInUse inUse(*this);
    if (shownAlert_.get() == &alert)
        shownAlert_.reset();
    switch (alert.tag()) {
    case kCompleteAlertTag:
        // The delegate hears of the end before the notice goes out, since the interface is torn
        // down on that notice.
        if (auto delegate = delegate_.lock())
            delegate->syncPickerDidFinish();
        platform::NotificationCenter::defaultCenter().postNotificationName(
            kRestoreBackupNoticeName);
        return;
    case kConsentAlertTag:
        holdIdleTimer(false);
        // The alert can still be open after the link has ended, so a tap may come when the
        // exchange is over.
        if (!link_ || !consentAsked_)
            return;
        consentAsked_ = false;
        if (index == alert.cancelButtonIndex()) {
            // The user refused to send this profile: the partner hears an error.
            sendMessage(MessageSync::kTypeError);
            clearSession();
            hideWaitWindow();
            return;
        }
        showWaitWindow();
        later(kStepDelay, [](SyncPicker& driver) { driver.receiveMessageTypeBackup(); });
        return;
    case kPasswordAlertTag: {
        if (!receivedBackup_)
            return;
        if (index == alert.cancelButtonIndex()) {
            // Nothing restored; the joined copy goes too.
            holdIdleTimer(false);
            if (receivedBackup_->filePath)
                platform::FileManager::defaultManager().removeItemAtPath(
                    *receivedBackup_->filePath);
            receivedBackup_.reset();
            clearSession();
            return;
        }
        const std::string typed = alert.textFieldText();
        if (!receivedBackup_->correctInputPassword(typed))
            return askBackupPassword(true);
        // A copy, because restoreJoinedBackup empties receivedBackup_ before it returns.
        const BackupFileInfo backup = *receivedBackup_;
        showWaitWindow();
        return restoreJoinedBackup(backup, typed);
    }
    default:
        return;
    }
}

// --- Exchanges at the partner's request
// --------------------------------------------------------------

void SyncPicker::receiveMessageTypeCategory() {
    if (sendDataState_ == 2 || receiveDataState_ == 2)
        return;
    // Set before prepareData, because archiveData reads it to write the categories instead of the
    // full payload.
    exchangeCategory_ = true;
    prepareData();
    sendMyData();
}

void SyncPicker::receiveMessageTypeMerge() {
    if (sendDataState_ == 2 || receiveDataState_ == 2)
        return;
    // prepareData just queues the writing, so sendMyData runs before the files exist; it records
    // the request, and archiveData starts the sending.
    prepareData();
    sendMyData();
}

void SyncPicker::receiveMessageTypeBackup() {
    if (sendDataState_ == 2 || receiveDataState_ == 2 || !link_)
        return;
    // Unlike prepareData, this makes the backup before it returns, so sendMyData can start at
    // once. On failure it has aborted the exchange and dropped link_, hence the second test.
    prepareBackup();
    if (!link_)
        return;
    sendMyData();
}

void SyncPicker::unarchiveCategory() {
    if (!link_)
        return;
    if (!payload_->unarchiveCategory(otherDeviceSync_.get()))
        return abortExchange("the received categories could not be read");
    // Takes the category files away before the main payload arrives in the same folder. The
    // message then opens that round and has this side prepare its own payload.
    BluetoothSyncLogic::clearPath(payload_->receivePath());
    sendMessage(MessageSync::kTypeStartMerge);
}

// --- Finishing
// ----------------------------------------------------------------------------------------

void SyncPicker::syncSuccess() {
    setWaitSubText(localizedString("SyncUnarchiveTitle"));
    // State 3 tells unavailableSession that a merge is pending and makes workFile refuse more
    // files. The time-out stops, since this side is now the one working.
    sendDataState_ = 3;
    receiveDataState_ = 3;
    stopIdleTimer();
    later(kStepDelay, [](SyncPicker& driver) { driver.unarchiveData(); });
}

void SyncPicker::unarchiveData() {
    if (exchangeBackup_)
        return restoreBackup();
    if (!otherDeviceSync_ || !myDeviceSync_)
        return abortExchange("no partner to merge from");
    // Design note 6: from here the books change; a program killed before the end is told so.
    mergeRecorded_ = UnfinishedExchange::begin(profileFolder(), otherDeviceSync_->deviceId,
                                               otherDeviceSync_->deviceName.value_or(""));
    // A failed merge leaves before any counter is written, so the next exchange starts from the
    // same counts.
    if (!payload_->unarchiveReceiveData(otherDeviceSync_.get()))
        return abortExchange("the received payload did not merge; the counters stay");
    if (sendBackup_) {
        const std::string theirKey = otherDeviceSync_->accountPrimaryKey.value_or("");
        const std::string myKey = myDeviceSync_->accountPrimaryKey.value_or("");
        // The partner has taken over this profile, so a device id ending in its old profile key
        // gets this profile's key there: with keys K1 and K2, devK1 becomes devK2. An id with
        // another ending stays as it is.
        auto& id = otherDeviceSync_->deviceId;
        if (!theirKey.empty() && id.size() >= theirKey.size() &&
            id.compare(id.size() - theirKey.size(), theirKey.size(), theirKey) == 0)
            id.replace(id.size() - theirKey.size(), theirKey.size(), myKey);
    }
    ownMergeDone_ = true;
    // The side that sent its backup answers nothing: the partner restores it and is done.
    if (!sendBackup_)
        sendMessage(MessageSync::kTypeDone);
    // True on the side that merges second. The first to merge waits for the partner's 'done'; if
    // the link was lost meanwhile that cannot come, and the exchange counts as failed.
    if (partnerMerged_)
        return completeExchange();
    if (!link_)
        return syncError();
    // The partner merges now; its keep-alives and then its 4 follow.
    restartIdleTimer();
}

void SyncPicker::completeExchange() {
    // Success needs both merges. The partner's record and the new count are written to stay here
    // and nowhere earlier, so an exchange that breaks off keeps the old counts.
    if (!ownMergeDone_ || !partnerMerged_ || !otherDeviceSync_ || !deviceSyncLogic_)
        return syncError();
    auto info = store_ ? store_->systemInfo() : std::nullopt;
    const std::int32_t next =
        std::max(otherDeviceSync_->deviceSyncCount, info ? info->syncCount : 0) + 1;
    otherDeviceSync_->syncCount = next;
    otherDeviceSync_->systemDate = platform::Date::now();
    if (!deviceSyncLogic_->updateDeviceSync(*otherDeviceSync_) ||
        !deviceSyncLogic_->saveNewSyncCount(next))
        return syncError();
    BluetoothSyncLogic::clearPath(payload_->sendPath());
    BluetoothSyncLogic::clearPath(payload_->receivePath());
    endMergeRecord();
    showCompleteAlert();
    clearSession();
}

// The exchange ended and its user is told how: nothing is left to say at the next start.
void SyncPicker::endMergeRecord() {
    // unarchiveData sets mergeRecorded_, so an exchange that did not get as far as a merge leaves
    // the record of an earlier one alone.
    if (mergeRecorded_)
        UnfinishedExchange::end(profileFolder());
    mergeRecorded_ = false;
}

std::string SyncPicker::profileFolder() const {
    // The parent of the receive folder, which emptying the receive folder leaves alone.
    return platform::deletingLastPathComponent(payload_->receivePath());
}

void SyncPicker::showCompleteAlert() {
    hideWaitWindow();
    // This alert needs the delegate and its tag: the tap reports the finish and posts the notice
    // that reopens the profile.
    showAlert(localizedString("SyncSuccess"), localizedString("SyncCloseProfile"),
              kCompleteAlertTag, true);
}

void SyncPicker::showOldVersionMessage() {
    clearSession();
    hideWaitWindow();
    showAlert(localizedString("SyncErrorTitle"), localizedString("OldVersionSyncDevice"),
              kOldVersionAlertTag, false);
}

void SyncPicker::syncError() {
    // Comes before clearSession, which resets mergeRecorded_. The other way round the record would
    // stay, and the user would be told again at the next start.
    endMergeRecord();
    clearSession();
    hideWaitWindow();
    showAlert(localizedString("SyncErrorTitle"), "", kOldVersionAlertTag, false);
}

void SyncPicker::abortExchange(const std::string& why) {
    debugLog("SyncPicker: the exchange ends: " + why);
    // Sent while the link still exists; syncError then drops it. Without a link the message is
    // skipped and the user still sees the error.
    sendMessage(MessageSync::kTypeError);
    syncError();
}

// A failed send of this side or the partner's error message. Everything from the partner may
// have arrived, but nothing says the partner got this side's files or merged them: the exchange
// failed (design note 2).
void SyncPicker::choiseWhenError() {
    syncError();
}

// --- Small helpers
// -------------------------------------------------------------------------------------

void SyncPicker::showAlert(const std::string& title, const std::string& message, int tag,
                           bool withDelegate) {
    auto alert = std::make_shared<UICustomAlertView>(
        title, message,
        withDelegate ? std::weak_ptr<platform::AlertViewDelegate>(weak_from_this())
                     : std::weak_ptr<platform::AlertViewDelegate>(),
        std::nullopt, std::vector<std::string>{localizedString("OkButtonTitle")});
    alert->setTag(tag);
    alert->setAccessibilityLabel("Message");
    shownAlert_ = alert;
    alert->show();
}

void SyncPicker::setWaitSubText(const std::string& text) {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    if (app && app->waitView())
        app->waitView()->setSubText(text);
}

// A large exchange moves hundreds of files a second, and each new line repaints the whole wait
// window: the line changes at most ten times a second, and always for the first and last file.
void SyncPicker::setWaitProgress(const std::string& titleKey, std::int32_t number,
                                 std::int32_t count) {
    const platform::Date now = platform::Clock::now();
    // lastProgressShown_ is empty before the first line. With 500 files at 200 a second, about one
    // line in twenty is shown.
    if (number != 1 && number != count && lastProgressShown_ &&
        now.timeIntervalSinceDate(*lastProgressShown_) >= 0 &&
        now.timeIntervalSinceDate(*lastProgressShown_) < 0.1)
        return;
    lastProgressShown_ = now;
    setWaitSubText(progressText(titleKey, number, count));
}

void SyncPicker::showWaitWindow() {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    if (!app)
        return;
    app->disableHideWaitWindow();
    app->showWaitWindowWithType(kWaitViewTypeSync);
}

void SyncPicker::hideWaitWindow() {
    auto app = ZembraLedrixAppDelegate::appDelegate();
    if (!app)
        return;
    app->enableHideWaitWindow();
    app->hideWaitWindow();
}

void SyncPicker::later(platform::TimeInterval delay, std::function<void(SyncPicker&)> step) {
    // A queued step does not keep the driver alive and does nothing once it is gone. While the
    // step runs, the driver is held and its profile is the open one; a standard exception ends the
    // exchange with the error alert instead of reaching the queue.
    std::weak_ptr<SyncPicker> weak = weak_from_this();
    auto run = [weak, step = std::move(step)] {
        if (auto driver = weak.lock()) {
            ProfileInUse inUse(*driver);
            try {
                step(*driver);
            } catch (const std::exception& failure) {
                debugLog(std::string("CRASH SyncPicker ") + failure.what());
                driver->abortExchange("an unexpected failure");
            }
        }
    };
    // Even without a delay the step goes through the main queue, so it does not run inside the
    // caller.
    if (delay > 0)
        platform::Queue::main().after(delay, std::move(run));
    else
        platform::Queue::main().async(std::move(run));
}

// Design note 3. The session's own time-out counts traffic of either kind; it is held whenever
// silence is expected, so only the driver's time-out (which counts the partner's messages) ends
// an exchange, with the sync error.
void SyncPicker::restartIdleTimer() {
    stopIdleTimer();
    const bool sessionHeld = idleHeld_;
    // The link is told when the hold changes and not at each restart; sessionIdleSuspended_
    // remembers what it was told last.
    if (link_ && sessionHeld != sessionIdleSuspended_) {
        sessionIdleSuspended_ = sessionHeld;
        if (sessionHeld)
            link_->suspendIdleTimeout();
        else
            link_->resumeIdleTimeout();
    }
    // A held timer stays stopped until holdIdleTimer(false) comes back here and starts the full
    // time-out again.
    if (idleHeld_ || !link_)
        return;
    std::weak_ptr<SyncPicker> weak = weak_from_this();
    idleTimer_ = platform::Timer::scheduledTimer(kIdleTimeout, false, [weak](platform::Timer&) {
        if (auto driver = weak.lock()) {
            // invalidateSession leaves the timer running, so it can fire without a link; there is
            // nothing to end then.
            if (!driver->link_)
                return;
            ProfileInUse inUse(*driver);
            driver->abortExchange("the partner went silent");
        }
    });
}

void SyncPicker::stopIdleTimer() {
    if (idleTimer_)
        idleTimer_->invalidate();
    idleTimer_.reset();
}

void SyncPicker::holdIdleTimer(bool hold) {
    // Holds are not counted: one release ends the hold, however many calls asked for it.
    if (hold == idleHeld_)
        return;
    idleHeld_ = hold;
    restartIdleTimer();
}

// --- The picker's session as a link
// --------------------------------------------------------------------

PeerSessionLink::PeerSessionLink(std::shared_ptr<platform::PeerSession> session, std::string peerID)
    : session_(std::move(session)), peerID_(std::move(peerID)) {}

bool PeerSessionLink::isAvailable() const {
    // Being connected to some other peer does not count; the link stands for this one partner.
    return session_ && session_->connectedPeer() == peerID_;
}

bool PeerSessionLink::sendData(const platform::Bytes& data) {
    return session_ && session_->sendDataToPeer(data, peerID_);
}

void PeerSessionLink::disconnectFromAllPeers() {
    if (session_)
        session_->disconnectFromAllPeers();
}

void PeerSessionLink::suspendIdleTimeout() {
    if (session_)
        session_->suspendIdleTimeout();
}

void PeerSessionLink::resumeIdleTimeout() {
    if (session_)
        session_->resumeIdleTimeout();
}

} // namespace ledrix
