/*
 * Lets the user edit a mail, writes it as an .eml file into the outbox or its drafts folder, and
 * passes a sent one to the desktop's mail program. The form screen owns the message model: the
 * setters change it, the fields show it, and reading the message lays the typed text over a copy
 * of it. Sending writes the files at once, records the message in a list shared by all composers,
 * and runs the mail program on a background queue before it returns to the main queue to report.
 * Two flags order this: one blocks further actions while a hand-over runs, the other lets a single
 * result reach the delegate.
 */
#include "platform/services/mail_compose_view_controller.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/uuid.h"
#include "platform/services/helper_program.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/action_sheet.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_item.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/view.h"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Guards sentMail, which belongs to the whole process and not to one composer. Take it for every
// access to the list.
std::mutex sentMutex;
std::vector<MailComposeViewController::SentMail> sentMail;

// Inverse of splitRecipients for plain items: "a" and "b" become "a, b", which splits into the
// same two again.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Cuts at commas and semicolons, trims spaces and tabs, and drops empty pieces: "a; b,,c" gives
// "a", "b" and "c".
std::vector<std::string> splitRecipients(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty last piece is handled like the others. The
    // last round sets end to the size, which moves start past it and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        auto first = item.find_first_not_of(" \t");
        auto last = item.find_last_not_of(" \t");
        // A piece of blanks alone has no first character to keep and is skipped.
        if (first != std::string::npos)
            items.push_back(item.substr(first, last - first + 1));
        start = end + 1;
    }
    return items;
}

// "20130116-100000-1a2b3c4d": sorts by time, unique by the identifier.
std::string messageFileStem() {
    return fileNameTimeStamp(Date::now().timeIntervalSince1970()) + "-" +
           newUuidString().substr(0, 8);
}

// The outbox holds private mail: readable by the user only.
bool prepareFolder(const std::string& folder, std::string* error) {
    auto& files = FileManager::defaultManager();
    // The mode is set after this on every call, so a folder that already existed is narrowed to
    // its owner too.
    if (!files.isDirectoryAtPath(folder) && !files.createDirectoryAtPath(folder, true, error))
        return false;
    ::chmod(folder.c_str(), 0700);
    // Creating a file in a folder takes both write and search permission. The error pointer may be
    // null, as canSendMail passes it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (error)
            *error = "cannot write into the folder '" + folder + "'";
        return false;
    }
    return true;
}

ServiceError mailError(const std::string& description) {
    return ServiceError{"Mail", 1, description};
}

} // namespace

// The form: one row each for To, Cc and Subject, then the body, then the attached files.
class MailComposeFormScreen : public ViewController, public ActionSheetDelegate {
public:
    // The model as the callers set it. Bcc recipients and attachments have no field to edit them,
    // so they are read from here even after the user has typed.
    MailMessage message;

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto root = view();
        root->setBackgroundColor(Color::whiteColor());
        double y = 0;
        // Builds one row of 44 and moves y down by that much. The field goes into the member
        // passed by reference, so the later methods can reach it.
        auto row = [&](const std::string& caption, std::shared_ptr<TextField>& field) {
            auto label = std::make_shared<Label>(Rect{8, y + 11, 70, 22});
            label->setText(caption);
            label->setTextColor(Color::grayColor());
            label->setFont(Font::systemFontOfSize(15));
            root->addSubview(label);
            field = std::make_shared<TextField>(Rect{80, y + 12, 232, 22});
            field->setFont(Font::systemFontOfSize(15));
            root->addSubview(field);
            auto line = std::make_shared<View>(Rect{0, y + 43, 320, 1});
            line->setBackgroundColor(Color::lightGrayColor());
            root->addSubview(line);
            y += 44;
        };
        row("To:", to_);
        row("Cc:", cc_);
        row("Subject:", subject_);
        // The layout counts the attachments present when the view loads, so those that should be
        // listed must be added before that.
        const double attachmentsHeight = 24.0 * static_cast<double>(message.attachments.size());
        const double height = root->bounds().size.height;
        // With a height of 460, three rows (y = 132) and two attachments (48), the body gets 460 -
        // 132 - 48 - 4 = 276. The lower bound of 44 keeps it usable on a short screen.
        body_ = std::make_shared<TextView>(
            Rect{0, y, 320, std::max(44.0, height - y - attachmentsHeight - 4)});
        body_->setFont(Font::systemFontOfSize(15));
        body_->setAutoresizingMask(ViewAutoresizingFlexibleHeight);
        root->addSubview(body_);
        // In the same example the list starts at 460 - 48 - 2 = 410, just below the body's end at
        // 408.
        double attachmentY = height - attachmentsHeight - 2;
        for (const auto& attachment : message.attachments) {
            auto label = std::make_shared<Label>(Rect{8, attachmentY, 304, 22});
            label->setText("Attached: " + attachment.fileName + " (" +
                           sizeText(attachment.data.size()) + ")");
            label->setFont(Font::systemFontOfSize(13));
            // A long file name shrinks before it is shortened, and keeps its extension.
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumFontSize(10);
            label->setLineBreakMode(LineBreakMode::MiddleTruncation);
            label->setTextColor(Color::darkGrayColor());
            label->setAutoresizingMask(ViewAutoresizingFlexibleTopMargin);
            root->addSubview(label);
            attachmentY += 24;
        }
        // Setters called before the view loaded changed the model alone; this brings their values
        // into the fields.
        fillFields();
    }

    // Puts the model into the fields (a setter called after the view loaded).
    void fillFields() {
        if (!isViewLoaded())
            return;
        to_->setText(joined(message.toRecipients));
        cc_->setText(joined(message.ccRecipients));
        subject_->setText(message.subject);
        body_->setText(message.bodyIsHTML ? plainTextOfHTML(message.body) : message.body);
        // Read back from the text view and not taken from the model, so that a change the view
        // itself makes to the text does not count as an edit by the user.
        bodyShown_ = body_->text();
        setTitle(message.subject.empty() ? std::string("New Message") : message.subject);
    }

    // The model with what the user typed.
    MailMessage editedMessage() const {
        // Starting from a copy keeps what the form cannot edit. Before the view has loaded, the
        // model is the whole answer.
        MailMessage edited = message;
        if (!isViewLoaded())
            return edited;
        edited.toRecipients = splitRecipients(to_->text());
        edited.ccRecipients = splitRecipients(cc_->text());
        edited.subject = subject_->text();
        // An HTML body is kept as given unless the user changed its text.
        if (body_->text() != bodyShown_) {
            // The typed text replaces the HTML, so the flag has to change with it or plain text
            // would be sent as markup.
            edited.body = body_->text();
            edited.bodyIsHTML = false;
        }
        return edited;
    }

    // The draft sheet reports here, and the composer is found as the form's navigation controller.
    // Any other button, such as Cancel, does nothing and leaves the user in the form.
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        auto composer =
            std::dynamic_pointer_cast<MailComposeViewController>(navigationController());
        if (!composer)
            return;
        if (index == sheet.destructiveButtonIndex())
            composer->deleteDraft();
        else if (index == sheet.firstOtherButtonIndex())
            composer->saveDraft();
    }

private:
    // Rounds to the nearest unit by adding half of one: 1500 bytes give 2012 / 1024 = 1 KB, and
    // 1536 bytes give 2048 / 1024 = 2 KB.
    static std::string sizeText(std::size_t bytes) {
        if (bytes < 1024)
            return std::to_string(bytes) + " bytes";
        if (bytes < 1024 * 1024)
            return std::to_string((bytes + 512) / 1024) + " KB";
        return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
    }

    std::shared_ptr<TextField> to_, cc_, subject_;
    std::shared_ptr<TextView> body_;
    std::string bodyShown_;
};

// The base class needs its root screen before form_ can be initialized, so the form is created in
// the base call and fetched back from the stack. The cast relies on that screen being the one just
// made.
MailComposeViewController::MailComposeViewController()
    : NavigationController(std::make_shared<MailComposeFormScreen>()) {
    form_ = std::static_pointer_cast<MailComposeFormScreen>(viewControllers().front());
    form_->setTitle(std::string("New Message"));
    auto item = form_->navigationItem();
    item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); }));
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        "Send", BarButtonItemStyle::Done, [this](BarButtonItem&) { send(); }));
}

MailComposeViewController::~MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() {
    auto defaults = UserDefaults::standardUserDefaults();
    // The setting blocks mail when it is present and NO; without it mail counts as available.
    if (defaults->objectForKey(kMailAvailableSetting) &&
        !defaults->boolForKey(kMailAvailableSetting))
        return false;
    // Asking has a side effect: the outbox folder is created if it is missing.
    return prepareFolder(mailOutboxDirectory(), nullptr);
}

// Like the other setters with a field, it changes the model and then refreshes the form, which
// does nothing until the view is loaded.
void MailComposeViewController::setSubject(std::string subject) {
    form_->message.subject = std::move(subject);
    form_->fillFields();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
    form_->message.toRecipients = std::move(recipients);
    form_->fillFields();
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients) {
    form_->message.ccRecipients = std::move(recipients);
    form_->fillFields();
}

// No field shows Bcc, so there is nothing to refresh.
void MailComposeViewController::setBccRecipients(std::vector<std::string> recipients) {
    form_->message.bccRecipients = std::move(recipients);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    form_->message.body = std::move(body);
    form_->message.bodyIsHTML = isHTML;
    form_->fillFields();
}

void MailComposeViewController::addAttachmentData(Bytes data, std::string mimeType,
                                                  std::string fileName) {
    form_->message.attachments.push_back(
        {std::move(data), std::move(mimeType), std::move(fileName)});
}

MailMessage MailComposeViewController::message() const {
    return form_->editedMessage();
}

// Returns nothing on success and the error text on failure. The path pointer must be valid;
// attachmentFolder may be null, as for drafts, and then no separate attachment files are written.
std::optional<std::string> MailComposeViewController::writeMessage(const std::string& folder,
                                                                   std::string* path,
                                                                   std::string* attachmentFolder) {
    std::string error;
    if (!prepareFolder(folder, &error))
        return "cannot write the message into '" + folder + "': " + error;
    MailMessage mail = message();
    // Encoding comes before any file is written, so a message the encoder rejects leaves none
    // behind. The attachment names are also used as file names below, which relies on the encoder
    // having accepted them.
    auto bytes = encodeMailMessage(mail, Date::now(), &error);
    if (!bytes)
        return error;
    // One stem names both the .eml file and the attachment folder, which ties them together in the
    // outbox.
    std::string stem = messageFileStem();
    auto& files = FileManager::defaultManager();
    if (attachmentFolder && !mail.attachments.empty()) {
        // The files the mail program attaches; their names passed the encoder's check.
        *attachmentFolder = appendingPathComponent(folder, stem);
        if (!prepareFolder(*attachmentFolder, &error))
            return error;
        for (const auto& attachment : mail.attachments) {
            if (!files.writeAtomically(
                    appendingPathComponent(*attachmentFolder, attachment.fileName), attachment.data,
                    &error))
                return error;
        }
    }
    *path = appendingPathComponent(folder, stem + ".eml");
    // Written last, so when the .eml of a sent message appears, its attachment files are already
    // in place.
    if (!files.writeAtomically(*path, *bytes, &error))
        return error;
    return std::nullopt;
}

void MailComposeViewController::send() {
    if (finished_ || sending_)
        return;
    std::string path, attachmentFolder;
    // A failed write ends the composer at once with Failed; nothing is recorded and no program is
    // started.
    if (auto error = writeMessage(mailOutboxDirectory(), &path, &attachmentFolder)) {
        finish(MailComposeResult::Failed, mailError("The message could not be sent: " + *error));
        return;
    }
    MailMessage mail = message();
    std::size_t index;
    {
        // The index is taken under the same lock as the insertion, so a message added by another
        // composer cannot come between them.
        std::lock_guard lock(sentMutex);
        sentMail.push_back({mail.subject, mail.toRecipients, path, false});
        index = sentMail.size() - 1;
    }
    // From here until the hand-over reports back, send, cancel and both draft actions return
    // without effect.
    sending_ = true;
    handOver(std::move(path), std::move(attachmentFolder), std::move(mail), index);
}

void MailComposeViewController::handOver(std::string path, std::string attachmentFolder,
                                         MailMessage mail, std::size_t recordIndex) {
    // The arguments carry the body as plain text, so an HTML body is converted first.
    std::vector<std::string> arguments{"--utf8", "--subject", mail.subject, "--body",
                                       mail.bodyIsHTML ? plainTextOfHTML(mail.body) : mail.body};
    // Each address gets its own option: Cc recipients "a" and "b" become --cc a --cc b.
    for (const auto& cc : mail.ccRecipients)
        arguments.insert(arguments.end(), {"--cc", cc});
    for (const auto& bcc : mail.bccRecipients)
        arguments.insert(arguments.end(), {"--bcc", bcc});
    // These are the files writeMessage put into the outbox. The folder name is empty when there
    // are no attachments, and then this loop does not run.
    for (const auto& attachment : mail.attachments)
        arguments.insert(arguments.end(), {"--attach", appendingPathComponent(
                                                           attachmentFolder, attachment.fileName)});
    // Recipients passed checkMailAddress: none starts with "-".
    arguments.insert(arguments.end(), mail.toRecipients.begin(), mail.toRecipients.end());

    // Keeps the composer alive until the result is in, even if its screen is dismissed while the
    // program runs.
    auto self = std::static_pointer_cast<MailComposeViewController>(sharedFromThis());
    std::string outbox = deletingLastPathComponent(path);
    // The program is waited for on a background queue, so the interface keeps responding.
    Queue::global().async([self, arguments = std::move(arguments), outbox, recordIndex] {
        // A mail program that stays open with the new message has taken it.
        HelperRun run = runHelperProgram("xdg-email", arguments, 10);
        bool handedOver = run.succeeded() || (run.started && !run.finished);
        Queue::main().async([self, run, handedOver, outbox, recordIndex] {
            {
                std::lock_guard lock(sentMutex);
                // resetSentMessagesForTesting may have emptied the list while the program ran, so
                // the index is checked before use.
                if (recordIndex < sentMail.size())
                    sentMail[recordIndex].handedOver = handedOver;
            }
            if (!handedOver) {
                std::string why = run.error.empty() ? "xdg-email failed" : run.error;
                auto alert = std::make_shared<AlertView>(
                    std::string("Mail Not Handed Over"),
                    "No mail program took the message (" + why +
                        "). It is kept in the outbox folder " + outbox + ".",
                    std::weak_ptr<AlertViewDelegate>(), std::string("OK"));
                alert->show();
            }
            self->sending_ = false;
            // The result is Sent in both cases, because the message is already in the outbox.
            // Whether a program took it can be read from handedOver in the record.
            self->finish(MailComposeResult::Sent, std::nullopt);
        });
    });
}

// Does not end the composer by itself: the form is the sheet's delegate and turns the choice into
// deleteDraft or saveDraft.
void MailComposeViewController::cancel() {
    if (finished_ || sending_)
        return;
    auto sheet = std::make_shared<ActionSheet>(std::nullopt, form_, std::string("Cancel"),
                                               std::string("Delete Draft"),
                                               std::vector<std::string>{"Save Draft"});
    sheet->showInView(*form_->view());
}

// Nothing has to be removed from disk, since the message is not written before it is sent or
// saved.
void MailComposeViewController::deleteDraft() {
    if (finished_ || sending_)
        return;
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::saveDraft() {
    if (finished_ || sending_)
        return;
    std::string path;
    // The null third argument leaves out the attachment folder, which the hand-over needs and a
    // draft does not.
    if (auto error =
            writeMessage(appendingPathComponent(mailOutboxDirectory(), "Drafts"), &path, nullptr)) {
        finish(MailComposeResult::Failed, mailError("The draft could not be saved: " + *error));
        return;
    }
    finish(MailComposeResult::Saved, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result,
                                       std::optional<ServiceError> error) {
    if (finished_)
        return;
    // Set before the delegate is called, so an action the delegate triggers from its callback
    // cannot produce a second result. It is not reset, so each mail needs a new composer.
    finished_ = true;
    if (auto delegate = delegate_.lock())
        delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
    else if (presentingViewController())
        dismissModalViewControllerAnimated(true);
}

std::vector<MailComposeViewController::SentMail> MailComposeViewController::sentMessages() {
    // The lock is held while the list is copied, so the caller can read its copy without it.
    std::lock_guard lock(sentMutex);
    return sentMail;
}

void MailComposeViewController::resetSentMessagesForTesting() {
    std::lock_guard lock(sentMutex);
    sentMail.clear();
}

} // namespace platform
