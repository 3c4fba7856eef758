/*
 * Hands a PDF to CUPS through the `lp` command and, separately, saves one as a file when it could
 * not be printed. A print job copies the controller's settings on the calling thread, checks the
 * file and the printers on a background queue, runs `lp` there, records the outcome and then
 * queues the completion on the main queue. Saving does not depend on the controller: it reads the
 * PDF, claims an unused name in the documents folder and writes over that claim. The job list is
 * shared between threads and guarded by its own mutex.
 */
#include "platform/services/print_interaction_controller.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/queue.h"
#include "platform/services/helper_program.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/alert_view.h"

#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::mutex jobsMutex;
std::vector<PrintInteractionController::PrintJob> jobs;

ServiceError printingError(int code, std::string description) {
    return ServiceError{"Printing", code, std::move(description)};
}

// Builds the words after `lp`. A one-sided grayscale job named "Report" gives -t Report -o
// sides=one-sided -o print-color-mode=monochrome -- and the path; General and Photo add no colour
// option.
std::vector<std::string> lpArguments(const PrintInfo& info, const std::string& path) {
    std::vector<std::string> arguments{"-t", info.jobName};
    arguments.insert(arguments.end(),
                     {"-o", info.duplex == PrintInfoDuplex::None ? "sides=one-sided"
                            : info.duplex == PrintInfoDuplex::LongEdge
                                ? "sides=two-sided-long-edge"
                                : "sides=two-sided-short-edge"});
    if (info.outputType == PrintInfoOutputType::Grayscale)
        arguments.insert(arguments.end(), {"-o", "print-color-mode=monochrome"});
    // Without "--" a path starting with "-" would be read as an option.
    arguments.insert(arguments.end(), {"--", path});
    return arguments;
}

void showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(),
                                             std::string("OK"));
    alert->show();
}

// Keeps itself alive until the user answers.
class SaveOffer : public AlertViewDelegate, public std::enable_shared_from_this<SaveOffer> {
public:
    SaveOffer(std::string pdfPath, std::string jobName)
        : pdfPath_(std::move(pdfPath)), jobName_(std::move(jobName)) {}
    void show() {
        // The object owns itself through self_ from here on, since the caller drops its own
        // pointer as soon as show() returns.
        self_ = shared_from_this();
        alert_ = std::make_shared<AlertView>(
            std::string("No Printer"),
            "No printer is set up. Save the document in " + desktopDocumentsDirectory() + "?",
            self_, std::string("Cancel"), std::vector<std::string>{"Save"});
        alert_->show();
    }
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        // Moving self_ into a local ends the self-ownership but keeps the object, and with it
        // pdfPath_ and jobName_, alive until this handler returns. It comes before the Cancel
        // check so that both answers release the offer.
        auto keep = std::move(self_);
        if (index == alert.cancelButtonIndex())
            return;
        std::string error;
        if (auto saved = saveUnprintedDocument(pdfPath_, jobName_, &error))
            showAlert("Document Saved", "The document was saved as " + *saved + ".");
        else
            showAlert("Document Not Saved", error);
    }

private:
    std::string pdfPath_, jobName_;
    std::shared_ptr<AlertView> alert_;
    std::shared_ptr<SaveOffer> self_;
};

} // namespace

PrintInteractionController& PrintInteractionController::sharedPrintController() {
    static PrintInteractionController controller;
    return controller;
}

// Waits for `lpstat` to finish, which is why presentAnimated calls it from the worker. Success
// with blank output still means no printer.
bool PrintInteractionController::isPrintingAvailable() {
    HelperRun run = runHelperProgram("lpstat", {"-e"}, 10);
    return run.succeeded() && run.output.find_first_not_of(" \t\r\n") != std::string::npos;
}

void PrintInteractionController::presentAnimated(bool /*animated*/, Completion completion) {
    // Copies taken before the work is queued, so a later setPrintInfo or setPrintingItem cannot
    // alter this job.
    const PrintInfo info = printInfo_;
    const std::string path = printingItem_;
    Queue::global().async([this, info, path, completion = std::move(completion)] {
        std::optional<ServiceError> error;
        bool printed = false;
        if (path.empty() || !FileManager::defaultManager().fileExistsAtPath(path)) {
            error = printingError(kNothingToPrintError, "There is no document to print.");
        } else if (!isPrintingAvailable()) {
            error = printingError(kNotPrintedError,
                                  "No printer is set up, so the document was not printed.");
        } else {
            HelperRun run = runHelperProgram("lp", lpArguments(info, path), 60);
            printed = run.succeeded();
            if (!printed) {
                // What `lp` itself wrote explains a refusal best; the runner's own error fills in
                // when `lp` wrote nothing.
                std::string why = run.errorOutput.empty() ? run.error : run.errorOutput;
                error = printingError(kPrintJobFailedError,
                                      "The document could not be printed: " + why);
            }
        }
        {
            // Jobs that failed are recorded too, with printed false. This happens before the
            // completion is queued, so a completion that calls printJobs() finds its own job
            // there.
            std::lock_guard lock(jobsMutex);
            jobs.push_back({info.jobName, path, printed});
        }
        Queue::main().async([this, completion, printed, error] {
            if (completion)
                completion(*this, printed, error);
        });
    });
}

std::vector<PrintInteractionController::PrintJob> PrintInteractionController::printJobs() {
    std::lock_guard lock(jobsMutex);
    return jobs;
}

void PrintInteractionController::resetForTesting() {
    std::lock_guard lock(jobsMutex);
    jobs.clear();
    auto& controller = sharedPrintController();
    controller.printInfo_ = PrintInfo{};
    controller.printingItem_.clear();
}

std::optional<std::string> saveUnprintedDocument(const std::string& pdfPath,
                                                 const std::string& jobName, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error)
            *error = "cannot save the document '" + lastPathComponent(pdfPath) + "': " + why;
        return std::nullopt;
    };
    auto contents = FileManager::defaultManager().contentsAtPath(pdfPath);
    if (!contents)
        return fail("it cannot be read");
    // Dropping the extension first turns "Report.pdf" into "Report", so the file does not end up
    // as "Report.pdf.pdf".
    std::string stem = deletingPathExtension(jobName);
    if (checkHelperFileName(stem + ".pdf"))
        stem = "Ledrix";
    const std::string folder = desktopDocumentsDirectory();
    auto& files = FileManager::defaultManager();
    std::string why;
    if (!files.isDirectoryAtPath(folder) && !files.createDirectoryAtPath(folder, true, &why))
        return fail(why);
    // The claim leaves an empty file under the chosen name, which the write below then fills.
    auto path = claimFreeFileName(folder, stem, "pdf", &why);
    if (!path)
        return fail(why);
    // A failed write must remove the claimed file, or an empty PDF would stay behind and push the
    // next attempt to " 2".
    if (!files.writeAtomically(*path, *contents, &why)) {
        ::unlink(path->c_str());
        return fail(why);
    }
    return path;
}

void offerToSaveUnprintedDocument(const std::string& pdfPath, const std::string& jobName) {
    std::make_shared<SaveOffer>(pdfPath, jobName)->show();
}

} // namespace platform
