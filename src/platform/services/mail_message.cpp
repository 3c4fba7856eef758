/*
 * Builds a MIME tree in memory from a MailMessage and writes it out as bytes, or refuses it with a
 * reason. encodeMailMessage checks the attachment names first, then addRecipients passes each
 * address through checkMailAddress, and only then are the headers set, the parts made and the tree
 * serialized. GMime objects are reference counted: a container takes its own reference, so a
 * helper's GPointer can let go once the object is attached. plainTextOfHTML stands apart and needs
 * no GMime.
 */
#include "platform/services/mail_message.h"

#include "platform/services/helper_program.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// GMime must be initialized before its other functions are used; the once flag makes repeated
// calls, also from several threads, harmless.
void initializeGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Gives back one reference, while GMime or a parent object may still hold others. A GPointer may
// therefore wrap only a reference its holder owns, never a borrowed pointer such as a message's
// address list.
struct GObjectRelease {
    void operator()(void* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPointer = std::unique_ptr<T, GObjectRelease>;

bool isValidUTF8(const Bytes& data) {
    return g_utf8_validate(reinterpret_cast<const char*>(data.data()),
                           static_cast<gssize>(data.size()), nullptr);
}

// Text that survives quoted-printable unchanged: UTF-8 without NUL or CR (line ends are the
// only thing the encoding may rewrite).
bool travelsAsText(const Bytes& data) {
    return isValidUTF8(data) && std::none_of(data.begin(), data.end(),
                                             [](std::uint8_t c) { return c == 0 || c == '\r'; });
}

GPointer<GMimeDataWrapper> wrapperOf(const Bytes& data) {
    // An empty part gets an empty stream: GMime refuses a null buffer (an empty vector's data()
    // may be one) with a critical warning.
    GPointer<GMimeStream> stream(
        data.empty() ? g_mime_stream_mem_new()
                     : g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(data.data()),
                                                         data.size()));
    // DEFAULT says that the stream holds raw bytes. The transfer encoding set later on the part is
    // applied when the message is written.
    return GPointer<GMimeDataWrapper>(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
}

GPointer<GMimePart> bodyPart(const MailMessage& message) {
    GPointer<GMimePart> part(
        g_mime_part_new_with_type("text", message.bodyIsHTML ? "html" : "plain"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "utf-8");
    auto content = wrapperOf(bytesFromString(message.body));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return part;
}

// Both halves must consist of the accepted characters, or the fallback is used. "image/svg+xml"
// gives {image, svg+xml}; "text/plain; charset=x" fails on the ';' and "a/b/c" on its second '/'.
std::pair<std::string, std::string> splitMimeType(const std::string& mimeType) {
    auto slash = mimeType.find('/');
    auto token = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
                   c == '+' || c == '_';
        });
    };
    if (slash != std::string::npos) {
        std::string type = mimeType.substr(0, slash), subtype = mimeType.substr(slash + 1);
        if (token(type) && token(subtype))
            return {type, subtype};
    }
    return {"application", "octet-stream"};
}

GPointer<GMimePart> attachmentPart(const MailAttachment& attachment) {
    auto [type, subtype] = splitMimeType(attachment.mimeType);
    GPointer<GMimePart> part(g_mime_part_new_with_type(type.c_str(), subtype.c_str()));
    // A text type alone does not decide the encoding: "a\r\nb" as text/plain goes out as base64,
    // and so does text that is not valid UTF-8. Neither gets a charset, since utf-8 is declared
    // only for bytes that passed the check.
    bool text = type == "text" && travelsAsText(attachment.data);
    if (text)
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", "utf-8");
    auto content = wrapperOf(attachment.data);
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), text ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                                      : GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part.get(), attachment.fileName.c_str());
    return part;
}

// Stops at the first refused address and leaves the earlier ones in the message, so the caller
// must drop the message on false.
bool addRecipients(GMimeMessage* message, GMimeAddressType type,
                   const std::vector<std::string>& addresses, std::string* error) {
    // The message owns this list: appending to it adds the recipients, and it must not be
    // unreferenced here.
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    for (const auto& address : addresses) {
        if (auto refusal = checkMailAddress(address)) {
            if (error)
                *error = *refusal;
            return false;
        }
        GPointer<InternetAddressList> parsed(internet_address_list_parse(nullptr, address.c_str()));
        internet_address_list_append(list, parsed.get());
    }
    return true;
}

} // namespace

std::optional<std::string> checkMailAddress(const std::string& address) {
    initializeGMime();
    auto refuse = [&](const std::string& why) {
        return "cannot use '" + address + "' as a mail address: " + why;
    };
    // Comes before parsing because c_str() would end the text at a NUL and hide the rest, while CR
    // and LF would end a header line.
    if (address.find('\0') != std::string::npos || address.find('\n') != std::string::npos ||
        address.find('\r') != std::string::npos)
        return refuse("it holds a control character");
    GPointer<InternetAddressList> parsed(internet_address_list_parse(nullptr, address.c_str()));
    if (!parsed || internet_address_list_length(parsed.get()) != 1)
        return refuse("it is not one address");
    InternetAddress* entry = internet_address_list_get_address(parsed.get(), 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(entry))
        return refuse("it is not a mailbox");
    const char* mailbox = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry));
    std::string text = mailbox ? mailbox : "";
    auto at = text.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        return refuse("it has no '@' between a name and a domain");
    if (text.front() == '-')
        return refuse("it starts with '-'");
    return std::nullopt;
}

std::optional<Bytes> encodeMailMessage(const MailMessage& mail, const Date& date,
                                       std::string* error) {
    initializeGMime();
    // Names are checked before anything is built; one bad name refuses the whole message, so no
    // attachment is silently left out.
    for (const auto& attachment : mail.attachments) {
        if (auto refusal = checkHelperFileName(attachment.fileName)) {
            if (error)
                *error = "cannot attach a file: " + *refusal;
            return std::nullopt;
        }
    }

    GPointer<GMimeMessage> message(g_mime_message_new(TRUE));
    if (!addRecipients(message.get(), GMIME_ADDRESS_TYPE_TO, mail.toRecipients, error) ||
        !addRecipients(message.get(), GMIME_ADDRESS_TYPE_CC, mail.ccRecipients, error) ||
        !addRecipients(message.get(), GMIME_ADDRESS_TYPE_BCC, mail.bccRecipients, error))
        return std::nullopt;
    g_mime_message_set_subject(message.get(), mail.subject.c_str(), "utf-8");

    GDateTime* when =
        g_date_time_new_from_unix_utc(static_cast<gint64>(date.timeIntervalSince1970()));
    g_mime_message_set_date(message.get(), when);
    g_date_time_unref(when);
    // The caller owns this string, hence the g_free below. The fixed domain keeps the machine's
    // host name out of the identifier.
    char* identifier = g_mime_utils_generate_message_id("ledrix.localhost");
    g_mime_message_set_message_id(message.get(), identifier);
    g_free(identifier);
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "X-Unsent", "1", nullptr);

    auto body = bodyPart(mail);
    // A lone body is the message's direct content. With attachments it becomes the first part of
    // multipart/mixed, whose parts are meant to be read in order.
    if (mail.attachments.empty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));
    } else {
        GPointer<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
        for (const auto& attachment : mail.attachments) {
            auto part = attachmentPart(attachment);
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    GPointer<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get()) < 0) {
        if (error)
            *error = "cannot write the mail message";
        return std::nullopt;
    }
    // The array belongs to `out`, so its bytes are copied before the stream is released on return.
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return Bytes(array->data, array->data + array->len);
}

std::string plainTextOfHTML(const std::string& html) {
    std::string text;
    std::size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            auto end = html.find('>', i);
            // A '<' that is never closed ends the scan: "a<b" gives "a".
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(i + 1, end - i - 1);
            std::transform(tag.begin(), tag.end(), tag.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            // "<BR />" is cut to "br" at the space, and "<br/>" gives "br/", which loses its slash
            // below. A closing tag keeps its leading '/', so "</p>" breaks the line and "<p>" does
            // not.
            std::string name = tag.substr(0, tag.find_first_of(" \t\n"));
            if (!name.empty() && name.back() == '/')
                name.pop_back();
            if (name == "br" || name == "/p" || name == "/div" || name == "/h1" || name == "/h2" ||
                name == "/h3" || name == "/h4" || name == "/li" || name == "/tr")
                text += '\n';
            i = end + 1;
        } else if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool matched = false;
            for (auto [entity, replacement] : entities) {
                // Near the end of html, compare uses the shorter range, so a truncated entity just
                // fails to match. Going on behind the entity decodes once: "&amp;lt;" becomes
                // "&lt;", not "<".
                if (html.compare(i, std::strlen(entity), entity) == 0) {
                    text += replacement;
                    i += std::strlen(entity);
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                text += c;
                ++i;
            }
        } else {
            text += c;
            ++i;
        }
    }
    // Closing tags leave breaks at the end: "<p>Hi</p>" yields "Hi\n" and returns "Hi". Breaks
    // between blocks stay.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace platform
