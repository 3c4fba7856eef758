/*
 * Carries one export from a filter to its delivery. The entry points read a filter from the
 * settings and pass it to exportDataWithFilter, which branches into the CSV and QIF path or the
 * PDF path. CSV and QIF rows arrive in chunks, each written to its own file, and the files are
 * handed over only after all were written; a PDF is made first and then printed, mailed or copied
 * to the documents folder. Mailing outlives the call: the object holds itself until the composer
 * reports back, and only then removes the mailed PDF.
 */
#include "exchange/export/export_logic.h"

#include "exchange/export/diagram_report_export.h"
#include "exchange/export/diagram_report_pdf.h"
#include "exchange/export/export_filter.h"
#include "logic/rules/formatters.h"
#include "logic/rules/string_methods.h"
#include "logic/transactions/transaction_logic.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/services/print_interaction_controller.h"
#include "platform/uikit/controller.h"
#include "reports/report_items.h"
#include "store/base_provider.h"
#include "store/settings_handler.h"
#include "store/text_lookup.h"
#include "store/transaction.h"
#include "ui/custom_alert_view.h"

#include <cstdio>
#include <string_view>

namespace ledrix {

namespace {

// The text as UTF-16 in little-endian order after a byte-order mark; a byte that is not UTF-8
// becomes U+FFFD.
platform::Bytes utf16LittleEndianWithMark(const std::string& text) {
    platform::Bytes bytes;
    // Enough for the worst case: no UTF-8 byte yields more than one 16-bit unit. One to three
    // bytes make one unit and four bytes make two.
    bytes.reserve(2 + text.size() * 2);
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
    // Low byte first, so 0x20AC is stored as AC 20.
    auto unit = [&](std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = data[at];
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            bool valid = at + length <= size;
            // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F
            // for three, 0x07 for four. E2 82 AC starts with 2, becomes 0x82 after the second byte
            // and 0x20AC after the third.
            std::uint32_t value = lead & (0x7F >> length);
            for (std::size_t next = 1; valid && next < length; ++next) {
                const unsigned char part = data[at + next];
                valid = (part & 0xC0) == 0x80;
                value = (value << 6) | (part & 0x3F);
            }
            // Indexed by sequence length: the smallest code that really needs that many bytes. C0
            // 80 decodes to 0, below 0x80, and is refused as an overlong form; the surrogate range
            // and codes above 0x10FFFF are refused too.
            const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (valid && value >= smallest[length] && value <= 0x10FFFF &&
                (value < 0xD800 || value > 0xDFFF)) {
                code = value;
            } else {
                // Only the lead byte is given up, so the bytes after it are read afresh: C3 41
                // gives U+FFFD followed by "A", and the letter is not lost.
                length = 1;
            }
        }
        at += length;
        if (code >= 0x10000) {
            // Codes beyond 16 bits are split into a surrogate pair. 0x1F600 less 0x10000 is
            // 0xF600; its upper bits give D83D and its lower ten bits DE00.
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return bytes;
}

std::string replaceFirstObjectPlaceholder(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

std::string exportMailSubject() {
    return replaceFirstObjectPlaceholder(localizedString("EMailReportText"),
                                         platform::Bundle::mainBundle().displayName());
}

void showExportWriteError(const std::string& fileName, const std::string& reason) {
    std::string message =
        replaceFirstObjectPlaceholder(localizedString("ExportWriteFailedMessage"), fileName);
    if (!reason.empty())
        message += " (" + reason + ")";
    Messager::showErrorAlertWihMessage(message);
}

} // namespace

ExportLogic::ExportLogic(std::weak_ptr<BaseProvider> provider) : provider_(std::move(provider)) {}

ExportLogic::~ExportLogic() = default;

void ExportLogic::hideWaitWindow() {
    hideWaitWindowForAlert();
}

std::string ExportLogic::exportBaseName(platform::Date now) {
    std::string name = "LedrixExport " + Formatters::shared().shortDateTimeString(now);
    // Time patterns put a narrow or an ordinary no-break space before "AM"/"PM"; other systems
    // show such a file name with a box or refuse it, so each becomes a plain space.
    for (std::string_view space : {"\u202F", "\u00A0"})
        for (auto at = name.find(space); at != std::string::npos; at = name.find(space, at + 1))
            name.replace(at, space.size(), " ");
    return name;
}

// With base name "A", a numbered second CSV file is "A 2.csv"; without numbering the number is
// ignored and the name is "A.csv".
std::string ExportLogic::exportFileName(const std::string& baseName, bool numbered, int number,
                                        bool isQif) {
    std::string name = baseName;
    if (numbered)
        name += " " + std::to_string(number);
    return name + (isQif ? ".qif" : ".csv");
}

void ExportLogic::exportDataWithType(int kind, int method, int variant) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    // Without settings there is no filter to export with; the wait window still has to go, or it
    // would stay over the screen.
    if (!settings) {
        hideWaitWindow();
        return;
    }
    exportDataWithFilter(exportFilterOfSettings(*settings, true), kind, method, variant);
}

void ExportLogic::exportReportDataWithType(int kind, int method, int variant) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings) {
        hideWaitWindow();
        return;
    }
    exportDataWithFilter(reportFilterOfSettings(*settings, true), kind, method, variant);
}

void ExportLogic::exportDataWithFilter(const TransactionFilter& filter, int kind, int method,
                                       int variant) {
    // loadDataCSVQif hides the wait window itself, before it shows an alert or the mail composer,
    // hence the early return. The PDF path and an unknown kind reach the call at the end, and an
    // unknown kind does nothing else.
    if (kind == kQif || kind == kCsv) {
        loadDataCSVQif(kind == kQif, method, filter);
        return;
    }
    if (kind == kPdf)
        exportPdf(filter, method, variant);
    hideWaitWindow();
}

void ExportLogic::exportPdf(const TransactionFilter& filter, int method, int variant) {
    reportString_.clear();
    DiagramReportPdf report(provider_);
    const auto pdfPath = report.fileNameExportPdf(filter, variant);
    if (!pdfPath) {
        showExportWriteError(DiagramReportPdf::kPdfFileName, {});
        return;
    }
    // The shared print controller is only filled here, not presented. It receives the path and not
    // the contents, so completePrint, which clears the report away on the other routes, is not
    // called on this one.
    if (method == kToPrinter) {
        auto& printer = platform::PrintInteractionController::sharedPrintController();
        platform::PrintInfo info;
        info.jobName = DiagramReportPdf::kPdfFileName;
        printer.setPrintInfo(info);
        printer.setPrintingItem(*pdfPath);
        return;
    }
    // Once a composer is up, the path is remembered and the PDF is removed when the composer
    // finishes. If none could be presented, no such callback will come, so the report is cleared
    // away at once.
    if (method == kByMail) {
        if (presentMail({{*pdfPath, "application/pdf"}}))
            mailedPdf_ = *pdfPath;
        else
            report.completePrint();
        return;
    }
    const std::string target = platform::appendingPathComponent(BaseProvider::documentsPath(),
                                                                DiagramReportPdf::kPdfFileName);
    auto& files = platform::FileManager::defaultManager();
    std::string error;
    // The contents must be read before completePrint removes the source. Reading and writing share
    // one error text: a failed read skips the write, so the alert gives the reason of the step
    // that failed.
    auto bytes = files.contentsAtPath(*pdfPath, &error);
    // The write replaces the earlier report in one step; the profile folder's copy goes.
    const bool written = bytes && files.writeAtomically(target, *bytes, &error);
    report.completePrint();
    if (!written) {
        showExportWriteError(DiagramReportPdf::kPdfFileName, error);
        return;
    }
    Messager::showErrorAlertWihMessage(localizedString("iTunesExportSuccessfull"));
}

platform::PrintInteractionController* ExportLogic::printReport() {
    return DiagramReportPdf(provider_).printReport(DiagramReportPdf::kFromExportScreen);
}

std::string ExportLogic::createCSV(const Rows& rows) {
    // Made on demand for a direct call. During loadDataCSVQif the writer already exists and is
    // reused for each chunk; a new one here would restart the running balances.
    if (!writers_)
        writers_ = std::make_unique<DiagramReportExport>(provider_);
    return writers_->createReportCSV(rows);
}

std::string ExportLogic::createQIF(const Rows& rows) {
    if (!writers_)
        writers_ = std::make_unique<DiagramReportExport>(provider_);
    return writers_->createReportQIF(rows, true);
}

void ExportLogic::loadDataCSVQif(bool isQif, int method, const TransactionFilter& filter) {
    auto store = provider();
    if (!store) {
        hideWaitWindow();
        return;
    }
    // One writer object per export: the CSV running balances carry over from chunk to chunk.
    writers_ = std::make_unique<DiagramReportExport>(provider_);
    // Taken once before loading, so all files of one export carry the same time even when writing
    // them passes into the next minute.
    const std::string baseName = exportBaseName(platform::Date::now());
    std::vector<std::string> paths;
    // Set by the first file that fails, with its name and the reason. The callback below has no
    // return value to stop the loading with, so it ignores later chunks instead. It captures these
    // locals by reference and they are read right after the call, so the loader must deliver every
    // chunk before it returns.
    std::optional<std::pair<std::string, std::string>> failure;
    // The writers only read values: read-only rows, not the identity map's records.
    store->getLogicForType<Transaction>()->transactionRowsOfTypes(
        filter, [&](const TransactionLogic::Transactions& chunk, bool last) {
            if (failure)
                return;
            // Should the last chunk come empty after full ones, it makes no file of its own. With
            // no rows at all nothing has been written yet, so the test fails and one file without
            // transactions is still made.
            if (last && chunk.empty() && !paths.empty())
                return;
            Rows rows;
            rows.reserve(chunk.size());
            for (const auto& transaction : chunk)
                rows.push_back(std::make_shared<ReportTransaction>(transaction));
            // The first chunk is numbered only if more follow. 2500 rows in chunks of 1000 give
            // files 1, 2 and 3; 300 rows arrive as a single last chunk and the file gets no
            // number.
            const bool numbered = !last || !paths.empty();
            const std::string name =
                exportFileName(baseName, numbered, static_cast<int>(paths.size()) + 1, isQif);
            const std::string text = isQif ? createQIF(rows) : createCSV(rows);
            std::string error;
            // saveString cleans the name before writing, so the failure records the cleaned name
            // too and the alert shows the one used on disk.
            if (auto path = saveString(text, isQif ? kQif : kCsv, name, &error))
                paths.push_back(*path);
            else
                failure = std::make_pair(StringMethods::sanitizeFileNameString(name), error);
        });
    writers_.reset();
    hideWaitWindow();
    // Files written before the failure stay in the documents folder, but none is mailed and no
    // success is announced.
    if (failure) {
        showExportWriteError(failure->first, failure->second);
        return;
    }
    saveFile(paths, method);
}

std::optional<std::string> ExportLogic::saveString(const std::string& text, int kind,
                                                   const std::string& fileName,
                                                   std::string* error) {
    const platform::Bytes bytes =
        kind == kQif ? platform::bytesFromString(text) : utf16LittleEndianWithMark(text);
    const std::string path = platform::appendingPathComponent(
        BaseProvider::documentsPath(), StringMethods::sanitizeFileNameString(fileName));
    // The atomic write replaces a file of the same name only once the new one is complete.
    if (!platform::FileManager::defaultManager().writeAtomically(path, bytes, error))
        return std::nullopt;
    return path;
}

void ExportLogic::saveFile(const std::vector<std::string>& paths, int method) {
    // Every method other than kToDocuments means mail here, kToPrinter included. The result of
    // presentMail is not needed: the files are already in the documents folder and stay there
    // whether or not a composer opens.
    if (method != kToDocuments) {
        std::vector<Attachment> attachments;
        for (const auto& path : paths)
            attachments.push_back({path, "text/plain"});
        presentMail(attachments);
        return;
    }
    Messager::showErrorAlertWihMessage(localizedString("iTunesExportSuccessfull"));
}

bool ExportLogic::presentMail(const std::vector<Attachment>& attachments) {
    if (!platform::MailComposeViewController::canSendMail()) {
        Messager::showErrorAlertWihMessage(localizedString("EmailNotConfiguredMessage"));
        return false;
    }
    // The delegate is held weakly and may be gone by now; without a screen to present on, the mail
    // is dropped with no alert.
    auto screen = delegate();
    if (!screen)
        return false;
    auto composer = std::make_shared<platform::MailComposeViewController>();
    const std::string subject = exportMailSubject();
    composer->setSubject(subject);
    composer->setMessageBody("<h3>" + subject + "</h3>", true);
    auto& files = platform::FileManager::defaultManager();
    for (const auto& attachment : attachments) {
        std::string error;
        auto bytes = files.contentsAtPath(attachment.path, &error);
        // One unreadable file gives up the whole mail. The composer has not been presented yet, so
        // the user never sees a message with some attachments lacking.
        if (!bytes) {
            showExportWriteError(platform::lastPathComponent(attachment.path), error);
            return false;
        }
        composer->addAttachmentData(std::move(*bytes), attachment.mimeType,
                                    platform::lastPathComponent(attachment.path));
    }
    composer->navigationBar()->setBarStyle(platform::BarStyle::Black);
    // Both this and the self-reference below need the object to be owned by a shared_ptr; on an
    // object made any other way shared_from_this throws.
    composer->setMailComposeDelegate(weak_from_this());
    // Held until the composer has finished: it knows its delegate only weakly.
    self_ = shared_from_this();
    screen->presentModalViewController(composer, true);
    return true;
}

void ExportLogic::mailComposeControllerDidFinishWithResult(
    platform::MailComposeViewController& controller, platform::MailComposeResult result,
    const std::optional<platform::ServiceError>& error) {
    // Moving the self-reference into a local empties the member and ends the cycle, yet keeps the
    // object alive to the end of this method. Simply resetting the member could destroy the object
    // while mailedPdf_ and the delegate are still needed.
    auto keepAlive = std::move(self_);
    if (result == platform::MailComposeResult::Failed)
        Messager::showErrorAlertWihMessage(error ? error->localizedDescription
                                                 : localizedString("EmailNotConfiguredMessage"));
    // Set only for a mailed PDF. It is removed whatever the result, sent, cancelled or failed,
    // because the composer was given the contents and not the path.
    if (!mailedPdf_.empty()) {
        platform::FileManager::defaultManager().removeItemAtPath(mailedPdf_);
        mailedPdf_.clear();
    }
    // If the presenting screen has gone meanwhile, the composer is asked to dismiss itself.
    if (auto screen = delegate())
        screen->dismissModalViewControllerAnimated(true);
    else
        controller.dismissModalViewControllerAnimated(true);
}

std::string ExportLogic::createHTML(const Transactions& transactions) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings)
        return {};
    // The period comes from the export settings and is not checked against the transactions passed
    // in. Without settings the result is an empty text.
    return DiagramReportExport(provider_).createReportTransactions(
        transactions, settings->exportBeginDate(), settings->exportEndDate());
}

ExportLogic::Transactions ExportLogic::loadDataPDF(platform::Date beginDate, platform::Date endDate,
                                                   bool otherFilters) {
    auto store = provider();
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!store)
        return {};
    TransactionFilter filter;
    // With the export filter the two date arguments are ignored in favour of the stored period. If
    // that filter is asked for but there are no settings, the dates given are used with no other
    // restriction.
    if (otherFilters && settings) {
        filter = exportFilterOfSettings(*settings, true);
    } else {
        filter.classTypes = {Transaction::kRegistered, Transaction::kImported};
        filter.from = beginDate;
        filter.to = endDate;
        filter.showSystemTransaction = true;
    }
    return store->getLogicForType<Transaction>()->getTransactionArrayOfTypes(filter);
}

} // namespace ledrix
