#include "platform/graphics/pdf_document.h"

#include "platform/graphics/graphics_context.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace platform {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

Rect usableBounds(const Rect& bounds, const Rect& fallback) {
    const Rect r = bounds.standardized();
    return r.isEmpty() ? fallback : Rect{0, 0, r.size.width, r.size.height};
}

} // namespace

std::unique_ptr<PdfDocument>
PdfDocument::create(const std::string& path, const Rect& defaultPageBounds, std::string* error) {
    std::unique_ptr<PdfDocument> document(new PdfDocument());
    document->defaultBounds_ = usableBounds(defaultPageBounds, kLetter);
    document->pageBounds_ = document->defaultBounds_;
    document->path_ = path;
    document->surface_ = cairo_pdf_surface_create(path.c_str(), document->pageBounds_.size.width,
                                                  document->pageBounds_.size.height);
    const cairo_status_t status = cairo_surface_status(document->surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error =
                "cannot create the PDF document '" + path + "': " + cairo_status_to_string(status);
        return nullptr; // the destructor releases the surface in its error state
    }
    document->cairo_ = cairo_create(document->surface_);
    return document;
}

std::unique_ptr<PdfDocument> PdfDocument::createInMemory(const Rect& defaultPageBounds) {
    std::unique_ptr<PdfDocument> document(new PdfDocument());
    document->defaultBounds_ = usableBounds(defaultPageBounds, kLetter);
    document->pageBounds_ = document->defaultBounds_;
    document->surface_ = cairo_pdf_surface_create_for_stream(appendBytes, &document->data_,
                                                             document->pageBounds_.size.width,
                                                             document->pageBounds_.size.height);
    document->cairo_ = cairo_create(document->surface_);
    return document;
}

PdfDocument::~PdfDocument() {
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
    cairo_pdf_surface_set_size(surface_, pageBounds_.size.width, pageBounds_.size.height);
    context_ = std::make_unique<GraphicsContext>(cairo_, pageBounds_.size, 1);
    inPage_ = true;
    ++pageCount_;
}

void PdfDocument::endPage() {
    if (!inPage_)
        return;
    context_.reset();
    cairo_show_page(cairo_);
    inPage_ = false;
}

bool PdfDocument::close(std::string* error) {
    if (closed_)
        return true;
    if (pageCount_ == 0)
        beginPage();
    endPage();
    closed_ = true;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = "cannot write the PDF document" +
                     (path_.empty() ? std::string() : " '" + path_ + "'") + ": " +
                     cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace platform
