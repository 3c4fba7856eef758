// Printing: a PDF file handed to CUPS with `lp` when a printer is set up. Without one the job
// completes as not printed, and the caller offers to save the PDF instead (saveUnprintedDocument
// puts it into the desktop's documents folder under the job name, never over another file;
// offerToSaveUnprintedDocument asks the user first and then says where it went).
//
//   auto& printer = platform::PrintInteractionController::sharedPrintController();
//   printer.setPrintInfo({"Ledrix Report"});
//   printer.setPrintingItem(pdfPath);
//   printer.presentAnimated(true, [pdfPath](auto&, bool completed, auto error) {
//       if (!completed && error && error->code == platform::kNotPrintedError)
//           platform::offerToSaveUnprintedDocument(pdfPath, "Ledrix Report");
//   });
//
// `lp` and `lpstat` are started with an argument vector (the file after "--"); a missing program
// reads as "no printer". The query and the job run on a worker; the completion runs later on the
// main queue, once.
#pragma once

#include "platform/services/service_error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class PrintInfoOutputType { General, Photo, Grayscale };
enum class PrintInfoDuplex { None, LongEdge, ShortEdge };

struct PrintInfo {
    std::string jobName = "Ledrix";
    PrintInfoOutputType outputType = PrintInfoOutputType::General;
    PrintInfoDuplex duplex = PrintInfoDuplex::None;
};

// The error codes of the "Printing" domain.
inline constexpr int kNotPrintedError = 1;     // no printer is set up
inline constexpr int kPrintJobFailedError = 2; // lp refused the job
inline constexpr int kNothingToPrintError = 3; // no PDF file given, or it is missing

class PrintInteractionController {
public:
    using Completion = std::function<void(PrintInteractionController& controller, bool completed,
                                          const std::optional<ServiceError>& error)>;

    static PrintInteractionController& sharedPrintController();
    // A CUPS destination answers to `lpstat -e`.
    static bool isPrintingAvailable();

    const PrintInfo& printInfo() const { return printInfo_; }
    void setPrintInfo(PrintInfo info) { printInfo_ = std::move(info); }
    // The PDF file to print.
    const std::string& printingItem() const { return printingItem_; }
    void setPrintingItem(std::string pdfPath) { printingItem_ = std::move(pdfPath); }

    // Sends the job; `completion` hears whether it was printed.
    void presentAnimated(bool animated, Completion completion);

    // Every job asked for in this run (what the headless host shows).
    struct PrintJob {
        std::string jobName;
        std::string path;
        bool printed = false;
    };
    static std::vector<PrintJob> printJobs();
    static void resetForTesting();

private:
    PrintInteractionController() = default;
    PrintInfo printInfo_;
    std::string printingItem_;
};

// Copies the PDF to "<job name>.pdf" (then "<job name> 2.pdf", ...) in
// desktopDocumentsDirectory(); the new file's path, or empty with `error` set. A job name that
// cannot be a file name becomes "Ledrix".
std::optional<std::string> saveUnprintedDocument(const std::string& pdfPath,
                                                 const std::string& jobName,
                                                 std::string* error = nullptr);
// Asks "No Printer" with Save and Cancel; Save saves as above and an alert names the file (or
// the error).
void offerToSaveUnprintedDocument(const std::string& pdfPath, const std::string& jobName);

} // namespace platform
