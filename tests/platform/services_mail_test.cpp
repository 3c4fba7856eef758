/*
 * Checks how a mail message is encoded and how the compose screen saves, sends or drops it. The
 * encoding tests turn a message into bytes and parse them back with GMime, so they compare what a
 * mail program would read rather than the exact text. The composer tests fill and present the
 * screen, tap its buttons and let the host run until idle; the outcome is then read from the
 * recording delegate, the outbox folder, the list of sent messages and the arguments a stub
 * xdg-email received. Without that stub no mail program is found, since the helper folder starts
 * out empty.
 */
#include "services_fixture.h"

#include "platform/foundation/path.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/mail_message.h"
#include "platform/services/service_folders.h"

#include <gmime/gmime.h>
#include <gmock/gmock.h>

namespace ledrix::test {
namespace {

using platform::Bytes;
using platform::MailComposeResult;
using platform::MailComposeViewController;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A parsed message and its leaf parts, for reading back what the composer wrote.
struct ParsedMail {
    // Parses the bytes and lists the parts one level down: for a multipart message the body first
    // and then the attachments in order, otherwise the single part. When parsing fails, message
    // stays null and parts stays empty, so tests check message or the part count first.
    explicit ParsedMail(const Bytes& bytes) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(
            reinterpret_cast<const char*>(bytes.data()), bytes.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message = g_mime_parser_construct_message(parser, nullptr);
        // The parser and the stream can be released at once, because the message holds its own
        // references to what it still needs.
        g_object_unref(parser);
        g_object_unref(stream);
        if (!message)
            return;
        GMimeObject* top = g_mime_message_get_mime_part(message);
        if (GMIME_IS_MULTIPART(top)) {
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(top)); ++i)
                parts.push_back(g_mime_multipart_get_part(GMIME_MULTIPART(top), i));
        } else {
            parts.push_back(top);
        }
    }
    // The message is the one reference this struct owns. The entries of parts are borrowed from it
    // and are valid only while the struct lives, so it must not be copied: a second destructor
    // would drop the same reference again.
    ~ParsedMail() {
        if (message)
            g_object_unref(message);
    }
    static std::string type(GMimeObject* part) {
        // GMime returns a newly allocated string here, which is copied and then freed; the file
        // name further down is borrowed and must not be freed.
        char* text = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
        std::string result = text;
        g_free(text);
        return result;
    }
    // Writing the content wrapper out undoes the transfer encoding, so the result is the
    // attachment as the reader gets it, not its base64 or quoted-printable form. The byte array
    // belongs to the stream and has to be copied before the stream is released.
    static Bytes content(GMimeObject* part) {
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), out);
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        Bytes bytes(array->data, array->data + array->len);
        g_object_unref(out);
        return bytes;
    }
    static std::string fileName(GMimeObject* part) {
        const char* name = g_mime_part_get_filename(GMIME_PART(part));
        // GMime gives null for a part without a file name, such as the body.
        return name ? name : "";
    }
    static GMimeContentEncoding encoding(GMimeObject* part) {
        return g_mime_part_get_content_encoding(GMIME_PART(part));
    }

    GMimeMessage* message = nullptr;
    std::vector<GMimeObject*> parts;
};

// Binary data that text handling would damage. Since 7 is odd, i * 7 cut to a byte runs through
// all 256 values in 256 steps (i = 37 gives 259, stored as 3), so 600 steps hold each value at
// least twice. The carriage return and the zero at the end would show up trimming or a C string
// copy.
Bytes pdfBytes() {
    Bytes bytes = platform::bytesFromString("%PDF-1.4\n");
    for (int i = 0; i < 600; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7));
    bytes.push_back('\r');
    bytes.push_back(0);
    return bytes;
}

// The message shared by the encoding and composer tests. Its pieces are ones that are easily lost
// on the way: letters beyond ASCII in the subject, name and attachment, a tab, a space at the end
// of a line, a body without a final newline and an attachment that ends in an empty line. Several
// tests repeat its subject and file names literally, so change them together.
platform::MailMessage bugReport() {
    platform::MailMessage mail;
    mail.subject = "Überweisung € 12";
    mail.toRecipients = {"Jörg Müller <support@example.org>"};
    mail.body = "The bank answered:\n\tOFX server error (2000): trailing space \nend";
    mail.attachments.push_back(
        {platform::bytesFromString("line one\nzwei: Größe\n\n"), "text/plain", "bugReport.txt"});
    mail.attachments.push_back({pdfBytes(), "application/pdf", "LedrixExport.pdf"});
    return mail;
}

TEST(MailMessageTest, ParsesBackWithEncodedHeadersAndExactParts) {
    std::string error;
    auto bytes = platform::encodeMailMessage(bugReport(), platform::Date(1358348400), &error);
    ASSERT_TRUE(bytes) << error;
    std::string text(platform::stringView(*bytes));
    // Headers hold only encoded words: no raw UTF-8 byte is in the head of the message.
    std::string head = text.substr(0, text.find("\n\n"));
    // "=?" opens an encoded word, so the subject with its umlaut and euro sign has been encoded.
    EXPECT_THAT(head, HasSubstr("Subject: =?"));
    EXPECT_TRUE(std::all_of(head.begin(), head.end(), [](char c) { return (c & 0x80) == 0; }))
        << head;
    // Mail programs that know this header open the file as a draft to edit, not as received mail.
    EXPECT_THAT(head, HasSubstr("X-Unsent: 1"));

    ParsedMail mail(*bytes);
    ASSERT_TRUE(mail.message);
    // GMime decodes the encoded words again, so the comparison is with the original text. The name
    // and the bare address are then compared separately.
    EXPECT_STREQ(g_mime_message_get_subject(mail.message), "Überweisung € 12");
    InternetAddressList* to = g_mime_message_get_to(mail.message);
    ASSERT_EQ(internet_address_list_length(to), 1);
    InternetAddress* address = internet_address_list_get_address(to, 0);
    EXPECT_STREQ(internet_address_get_name(address), "Jörg Müller");
    EXPECT_STREQ(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)),
                 "support@example.org");

    ASSERT_EQ(mail.parts.size(), 3u);
    EXPECT_EQ(ParsedMail::type(mail.parts[0]), "text/plain");
    EXPECT_EQ(platform::stringView(ParsedMail::content(mail.parts[0])), bugReport().body);
    // Quoted-printable protects the space before the line end, which plain text transport may
    // strip; the exact comparison above depends on that.
    EXPECT_EQ(ParsedMail::encoding(mail.parts[0]), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);

    EXPECT_EQ(ParsedMail::type(mail.parts[1]), "text/plain");
    EXPECT_EQ(ParsedMail::fileName(mail.parts[1]), "bugReport.txt");
    // Compared as bytes, so the two newlines at the end of the attachment count as well.
    EXPECT_EQ(ParsedMail::content(mail.parts[1]), bugReport().attachments[0].data);
    EXPECT_EQ(ParsedMail::encoding(mail.parts[1]), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);

    EXPECT_EQ(ParsedMail::type(mail.parts[2]), "application/pdf");
    EXPECT_EQ(ParsedMail::fileName(mail.parts[2]), "LedrixExport.pdf");
    EXPECT_EQ(ParsedMail::content(mail.parts[2]), pdfBytes());
    EXPECT_EQ(ParsedMail::encoding(mail.parts[2]), GMIME_CONTENT_ENCODING_BASE64);
}

TEST(MailMessageTest, HtmlBodyArrivesAsHtmlAndTextThatWouldNotSurviveTravelsBase64) {
    platform::MailMessage message;
    message.subject = "Report";
    message.body = "<h3>Ledrix report</h3>";
    message.bodyIsHTML = true;
    // UTF-16 text with CR LF line ends, as some exports write it.
    Bytes utf16{0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0};
    // Declared as text, yet a line-based encoding could alter the CR and LF bytes inside the
    // UTF-16 units. The encoder has to go by the content and choose base64 despite the type.
    message.attachments.push_back({utf16, "text/plain", "export.csv"});
    // A type that is not in the form of a MIME type must not reach the header; the part falls back
    // to application/octet-stream.
    message.attachments.push_back({Bytes{1, 2}, "not a type", "data.bin"});
    auto bytes = platform::encodeMailMessage(message, platform::Date(0));
    ASSERT_TRUE(bytes);
    ParsedMail mail(*bytes);
    ASSERT_EQ(mail.parts.size(), 3u);
    EXPECT_EQ(ParsedMail::type(mail.parts[0]), "text/html");
    EXPECT_EQ(platform::stringView(ParsedMail::content(mail.parts[0])), message.body);
    EXPECT_EQ(ParsedMail::content(mail.parts[1]), utf16);
    EXPECT_EQ(ParsedMail::encoding(mail.parts[1]), GMIME_CONTENT_ENCODING_BASE64);
    EXPECT_EQ(ParsedMail::type(mail.parts[2]), "application/octet-stream");
}

TEST(MailMessageTest, EmptyBodyAndEmptyAttachmentEncodeWithoutWarnings) {
    // The log handler is a plain C function pointer, so its lambda cannot capture a local
    // variable; a static one is reachable without capture. It is set to zero again for runs that
    // repeat the test in one process.
    static int warnings = 0;
    warnings = 0;
    GLogFunc previous = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags level, const gchar* text, gpointer) {
            if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
                ++warnings;
                ADD_FAILURE() << text;
            }
        },
        nullptr);
    platform::MailMessage message;
    message.subject = "Empty";
    message.attachments.push_back({Bytes{}, "application/pdf", "empty.pdf"});
    message.attachments.push_back({Bytes{}, "text/plain", "empty.txt"});
    auto bytes = platform::encodeMailMessage(message, platform::Date(0));
    // The handler is process-wide, so it is put back before the first ASSERT, which would leave
    // the test at once on failure.
    g_log_set_default_handler(previous, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(warnings, 0);
    ParsedMail mail(*bytes);
    // An empty body still gets its part, which keeps the attachments at positions 1 and 2.
    ASSERT_EQ(mail.parts.size(), 3u);
    for (GMimeObject* part : mail.parts)
        EXPECT_TRUE(ParsedMail::content(part).empty());
    EXPECT_EQ(ParsedMail::fileName(mail.parts[1]), "empty.pdf");
}

TEST(MailMessageTest, RefusesNamesAndAddressesThatCouldEscape) {
    struct Case {
        const char* name;
        std::string fileName;
        std::string address;
    };
    // Each row spoils either the file name or the address and leaves the other one valid, so a
    // refusal can only be due to the spoiled one.
    const Case cases[] = {
        {"parent folder", "..", "a@example.org"},
        {"separator", "reports/bugReport.txt", "a@example.org"},
        {"option-like file name", "-rf", "a@example.org"},
        {"empty file name", "", "a@example.org"},
        {"option-like address", "ok.txt", "-oProxyCommand@example.org"},
        {"address without domain", "ok.txt", "support"},
        {"two addresses in one", "ok.txt", "a@example.org, b@example.org"},
        {"header injection", "ok.txt", "a@example.org\nBcc: b@example.org"},
    };
    for (const auto& row : cases) {
        platform::MailMessage message;
        message.toRecipients = {row.address};
        message.attachments.push_back({Bytes{1}, "text/plain", row.fileName});
        // Declared inside the loop, so a message left from an earlier row cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(platform::encodeMailMessage(message, platform::Date(0), &error)) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

TEST(MailMessageTest, PlainTextOfHtml) {
    // The end of the heading and the line break each become one newline, the entity is decoded,
    // and nothing is added after the last paragraph.
    EXPECT_EQ(platform::plainTextOfHTML("<h3>Export &amp; report</h3><p>Line<br/>two</p>"),
              "Export & report\nLine\ntwo");
}

// Keeps results as numbers, in the order they arrive; the tests below expect 0 for a deleted
// draft, 1 for a saved one, 2 for sent and 3 for failed. An error adds its text only when there is
// one, so errors can be shorter than results.
struct RecordingMailDelegate : platform::MailComposeViewControllerDelegate {
    void mailComposeControllerDidFinishWithResult(
        MailComposeViewController&, MailComposeResult result,
        const std::optional<platform::ServiceError>& error) override {
        results.push_back(static_cast<int>(result));
        if (error)
            errors.push_back(error->localizedDescription);
    }
    std::vector<int> results;
    std::vector<std::string> errors;
};

class MailComposerTest : public ServicesTest {
protected:
    // Fills in the composer before it is presented, so the form comes up with the caller's values.
    // The list of sent messages is static and would otherwise carry over from an earlier test. The
    // recipient is a bare address here, unlike in bugReport, because the tests look for exactly
    // that text.
    void SetUp() override {
        ServicesTest::SetUp();
        MailComposeViewController::resetSentMessagesForTesting();
        delegate = std::make_shared<RecordingMailDelegate>();
        composer = std::make_shared<MailComposeViewController>();
        composer->setMailComposeDelegate(delegate);
        auto mail = bugReport();
        composer->setSubject(mail.subject);
        composer->setToRecipients({"support@example.org"});
        composer->setMessageBody(mail.body, false);
        for (auto& attachment : mail.attachments)
            composer->addAttachmentData(attachment.data, attachment.mimeType, attachment.fileName);
        root->presentModalViewController(composer, false);
        host->runUntilIdle();
    }
    // A folder that cannot be listed counts as empty, so a test that expects no files also passes
    // when the outbox was never created.
    std::vector<std::string> filesIn(const std::string& path) {
        auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(path);
        return names ? *names : std::vector<std::string>{};
    }

    std::shared_ptr<RecordingMailDelegate> delegate;
    std::shared_ptr<MailComposeViewController> composer;
};

TEST_F(MailComposerTest, ShowsTheFormWithTheCallersFieldsAndAttachments) {
    std::string tree = host->dumpViewTree();
    EXPECT_THAT(tree, HasSubstr("\"Überweisung € 12\""));
    EXPECT_THAT(tree, HasSubstr("\"support@example.org\""));
    EXPECT_THAT(tree, HasSubstr("bugReport.txt"));
    EXPECT_THAT(tree, HasSubstr("LedrixExport.pdf"));
    EXPECT_TRUE(host->findViewWithText("Send"));
    EXPECT_TRUE(host->findViewWithText("Cancel"));
    // The picture is written only when the variable names a folder, so normal runs leave nothing
    // behind.
    if (const char* shots = std::getenv("LEDRIX_SCREENSHOT_DIR"))
        host->writeScreenshot(std::string(shots) + "/mail_composer.png");
}

TEST_F(MailComposerTest, CancelDeleteGivesCancelledOnceAndWritesNothing) {
    ASSERT_TRUE(host->tapText("Cancel"));
    host->runUntilIdle();
    ASSERT_TRUE(host->tapText("Delete Draft"));
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(0));
    composer->send(); // a late tap changes nothing
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(0));
    EXPECT_TRUE(filesIn(platform::mailOutboxDirectory()).empty());
}

TEST_F(MailComposerTest, CancelSaveWritesTheDraftIntoTheOutbox) {
    ASSERT_TRUE(host->tapText("Cancel"));
    host->runUntilIdle();
    ASSERT_TRUE(host->tapText("Save Draft"));
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(1));
    std::string drafts =
        platform::appendingPathComponent(platform::mailOutboxDirectory(), "Drafts");
    auto names = filesIn(drafts);
    ASSERT_EQ(names.size(), 1u);
    auto bytes = platform::FileManager::defaultManager().contentsAtPath(
        platform::appendingPathComponent(drafts, names[0]));
    ASSERT_TRUE(bytes);
    // The temporary ParsedMail lives until the comparison is finished, which keeps the borrowed
    // subject pointer valid.
    EXPECT_STREQ(g_mime_message_get_subject(ParsedMail(*bytes).message), "Überweisung € 12");
    // Mail never goes into the documents folder, which backups and the cloud carry.
    EXPECT_THAT(drafts, ::testing::Not(HasSubstr("/Documents/")));
}

TEST_F(MailComposerTest, SendHandsSubjectBodyAndEachAttachmentToTheMailProgram) {
    // Must be in place before the tap, because sending looks for the program at that moment.
    writeStub("xdg-email");
    ASSERT_TRUE(host->tapText("Send"));
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(2));
    auto arguments = stubArguments("xdg-email");
    // Collects the value after each occurrence of an option, in order, so the repeated --attach
    // gives one entry per file. Stopping one short of the end keeps i + 1 in range.
    auto after = [&](const std::string& option) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == option)
                values.push_back(arguments[i + 1]);
        return values;
    };
    EXPECT_THAT(after("--subject"), ElementsAre("Überweisung € 12"));
    // The body has newlines and a tab but still arrives as one argument; the stub separates its
    // arguments by zero bytes, so they can be told apart.
    EXPECT_THAT(after("--body"), ElementsAre(bugReport().body));
    auto attached = after("--attach");
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(platform::lastPathComponent(attached[0]), "bugReport.txt");
    EXPECT_EQ(platform::lastPathComponent(attached[1]), "LedrixExport.pdf");
    // The attachment is passed as a file, which must still be there with its exact bytes after the
    // mail program has returned.
    EXPECT_EQ(platform::FileManager::defaultManager().contentsAtPath(attached[1]), pdfBytes());
    EXPECT_EQ(arguments.back(), "support@example.org");

    auto sent = MailComposeViewController::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].handedOver);
    EXPECT_EQ(sent[0].subject, "Überweisung € 12");
    // The copy in the outbox stays even though the message was handed over.
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(sent[0].path));
    EXPECT_FALSE(host->findViewWithText("OK")) << "no alert after a hand-over";
}

TEST_F(MailComposerTest, WithoutAMailProgramTheMessageStaysInTheOutboxAndAnAlertNamesIt) {
    ASSERT_TRUE(host->tapText("Send"));
    host->runUntilIdle();
    // The caller hears "sent" here too, since the message is kept in the outbox; handedOver is
    // what tells the two outcomes apart.
    EXPECT_THAT(delegate->results, ElementsAre(2));
    auto sent = MailComposeViewController::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].handedOver);
    EXPECT_EQ(platform::deletingLastPathComponent(sent[0].path), platform::mailOutboxDirectory());
    EXPECT_TRUE(platform::FileManager::defaultManager().fileExistsAtPath(sent[0].path));
    EXPECT_THAT(host->dumpViewTree(), HasSubstr(platform::mailOutboxDirectory()));
}

TEST_F(MailComposerTest, AFailingMailProgramIsReportedLikeAMissingOne) {
    writeStub("xdg-email", 3);
    ASSERT_TRUE(host->tapText("Send"));
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(2));
    EXPECT_FALSE(MailComposeViewController::sentMessages().at(0).handedOver);
    // The stub's exit status reaches the user through the alert.
    EXPECT_THAT(host->dumpViewTree(), HasSubstr("status 3"));
}

TEST_F(MailComposerTest, AnUnwritableOutboxFailsWithAnError) {
    // The folder changes after the composer is already on screen, so the failure shows only when
    // Send tries to write. Nothing may then be listed as sent, and the delegate gets the one
    // error.
    defaults()->setObject(unwritableFolder(), platform::kMailOutboxFolderSetting);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    ASSERT_TRUE(host->tapText("Send"));
    host->runUntilIdle();
    EXPECT_THAT(delegate->results, ElementsAre(3));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_THAT(delegate->errors[0], HasSubstr("could not be sent"));
    EXPECT_TRUE(MailComposeViewController::sentMessages().empty());
}

TEST_F(MailComposerTest, EditedFieldsAreWhatIsSent) {
    // Set after the form is on screen: message() must pick up the new copy recipient and still
    // keep the subject from the set-up.
    composer->setCcRecipients({"copy@example.org"});
    auto message = composer->message();
    EXPECT_THAT(message.ccRecipients, ElementsAre("copy@example.org"));
    EXPECT_EQ(message.subject, "Überweisung € 12");
}

TEST_F(ServicesTest, CanSendMailFollowsTheDeviceSetting) {
    // With no setting stored, mail counts as available. The setting is read at each call, so a
    // change takes effect at once.
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    defaults()->setBool(false, platform::kMailAvailableSetting);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    defaults()->setBool(true, platform::kMailAvailableSetting);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
}

TEST_F(ServicesTest, ComposerWithoutDelegateDismissesItself) {
    auto composer = std::make_shared<MailComposeViewController>();
    root->presentModalViewController(composer, false);
    host->runUntilIdle();
    composer->deleteDraft();
    // The dismissal may be animated, and the presented controller is let go only once that has
    // ended.
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
}

} // namespace
} // namespace ledrix::test
