// PDF documents over cairo's PDF surface. The pages are kept in memory and written at close in
// one atomic replacement, so a failed write (a full disk, a vanished folder) is reported instead
// of leaving half a document, and an old file stays whole until the new one is complete. (cairo's
// own file output does not report a failed final flush.)
#include "platform/graphics/pdf_document.h"

#include "platform/foundation/file_manager.h"
#include "platform/graphics/graphics_context.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Called by cairo with successive pieces of the PDF, to be joined in order. `closure` is the
// address of the document's data_, so that vector has to stay in place until the surface is
// finished.
cairo_status_t appendPdfBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Only the size of `bounds` counts, as pages start at the origin: {20, 30, 300, 400} gives {0, 0,
// 300, 400}. An empty, infinite or NaN size gives `fallback`.
Rect usableBounds(const Rect& bounds, const Rect& fallback) {
    const Rect r = bounds.standardized();
    const bool finite = std::isfinite(r.size.width) && std::isfinite(r.size.height);
    return r.isEmpty() || !finite ? fallback : Rect{0, 0, r.size.width, r.size.height};
}

// Why a document cannot be written at `path`, or nothing when it can.
std::string problemWithDestination(const std::string& path) {
    const fs::path target(path);
    // A bare name such as "report.pdf" has no parent path, so the working directory is checked
    // instead.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code code;
    if (path.empty() || !target.has_filename())
        return "no file name";
    // With an error code the check answers false instead of throwing when the folder cannot be
    // examined.
    if (!fs::is_directory(folder, code))
        return "its folder does not exist";
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder is not writable";
    if (fs::is_directory(target, code))
        return "a folder of that name exists";
    return {};
}

} // namespace

std::unique_ptr<PdfDocument>
PdfDocument::create(const std::string& path, const Rect& defaultPageBounds, std::string* error) {
    if (const std::string problem = problemWithDestination(path); !problem.empty()) {
        if (error)
            *error = "cannot create the PDF document '" + path + "': " + problem;
        return nullptr;
    }
    auto document = createInMemory(defaultPageBounds);
    // A non-empty path_ is what makes close write a file. An empty path was refused above, so it
    // can only mean a document in memory.
    document->path_ = path;
    return document;
}

std::unique_ptr<PdfDocument> PdfDocument::createInMemory(const Rect& defaultPageBounds) {
    std::unique_ptr<PdfDocument> document(new PdfDocument());
    document->defaultBounds_ = usableBounds(defaultPageBounds, kLetter);
    document->pageBounds_ = document->defaultBounds_;
    document->surface_ = cairo_pdf_surface_create_for_stream(appendPdfBytes, &document->data_,
                                                             document->pageBounds_.size.width,
                                                             document->pageBounds_.size.height);
    document->cairo_ = cairo_create(document->surface_);
    return document;
}

PdfDocument::~PdfDocument() {
    // A failure here has nowhere to go; callers who need to know whether the file was written must
    // call close themselves.
    if (!closed_ && cairo_)
        close(nullptr);
    context_.reset();
    if (cairo_)
        cairo_destroy(cairo_);
    if (surface_)
        cairo_surface_destroy(surface_);
}

void PdfDocument::beginPage() {
    beginPage(defaultBounds_);
}

void PdfDocument::beginPage(const Rect& bounds) {
    if (closed_ || !cairo_)
        return;
    endPage();
    pageBounds_ = usableBounds(bounds, defaultBounds_);
    // cairo takes a new size only before anything is drawn on the page, so this comes after
    // endPage has sent off the previous one and before the new context exists.
    cairo_pdf_surface_set_size(surface_, pageBounds_.size.width, pageBounds_.size.height);
    context_ = std::make_unique<GraphicsContext>(cairo_, pageBounds_.size, 1);
    inPage_ = true;
    ++pageCount_;
}

// Frees the page's context, so a pointer taken from context() does not outlive the next beginPage
// or close. The inPage_ test keeps a repeated call from emitting a blank page.
void PdfDocument::endPage() {
    if (!inPage_)
        return;
    context_.reset();
    cairo_show_page(cairo_);
    inPage_ = false;
}

bool PdfDocument::close(std::string* error) {
    if (closed_)
        return closeSucceeded_;
    // This must run before closed_ is set, since beginPage does nothing on a closed document.
    if (pageCount_ == 0)
        beginPage();
    endPage();
    closed_ = true;
    // Finishing makes cairo send its remaining output through appendPdfBytes; only afterwards are
    // data_ and the status complete.
    cairo_surface_finish(surface_);
    const std::string named = path_.empty() ? std::string() : " '" + path_ + "'";
    const cairo_status_t status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error =
                "cannot write the PDF document" + named + ": " + cairo_status_to_string(status);
        return closeSucceeded_ = false;
    }
    if (!path_.empty()) {
        std::string writeError;
        if (!FileManager::defaultManager().writeAtomically(path_, data_, &writeError)) {
            if (error)
                *error = "cannot write the PDF document" + named + ": " + writeError;
            // The document stays closed, so a later close returns false without trying again or
            // setting `error`.
            return closeSucceeded_ = false;
        }
        // Swapping with an empty vector releases the memory, which clear() would not. data() is
        // therefore empty for a document saved to a file.
        std::vector<std::uint8_t>().swap(data_); // the file has them now
    }
    return closeSucceeded_ = true;
}

} // namespace platform
