/*
 * Opens a PDF through poppler and renders single pages into cairo image surfaces. open either
 * hands back an object owning a loaded document or reports why it could not, so the other methods
 * rely on document_ being set. Each call fetches its page afresh and releases it before returning;
 * no rendered page is kept, so asking twice draws twice.
 */
#include "platform/graphics/pdf_pages.h"

#include "platform/graphics/image.h"

#include <cairo.h>
#include <poppler.h>

#include <cmath>

namespace platform {

namespace {

// Pages larger than this (in pixels per side) are drawn smaller, so a malformed page size cannot
// ask for gigabytes.
constexpr double kMaximumSide = 8192;

} // namespace

struct PdfPages::Document {
    PopplerDocument* document = nullptr;
    ~Document() {
        if (document)
            g_object_unref(document);
    }
};

PdfPages::PdfPages(std::unique_ptr<Document> document) : document_(std::move(document)) {}

PdfPages::~PdfPages() = default;

std::unique_ptr<PdfPages> PdfPages::open(const std::string& path, std::string* error) {
    GError* failure = nullptr;
    // poppler wants a URI, and GLib makes one only from an absolute path. A relative path leaves
    // `document` null and is reported below like a failed load.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &failure);
    PopplerDocument* document = nullptr;
    if (uri) {
        document = poppler_document_new_from_file(uri, nullptr, &failure);
        g_free(uri);
    }
    if (!document) {
        if (error)
            *error = "cannot read the PDF file '" + path +
                     "': " + (failure ? failure->message : "unknown error");
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    auto owned = std::make_unique<Document>();
    owned->document = document;
    return std::unique_ptr<PdfPages>(new PdfPages(std::move(owned)));
}

int PdfPages::pageCount() const {
    return poppler_document_get_n_pages(document_->document);
}

Size PdfPages::pageSize(int index) const {
    if (index < 0 || index >= pageCount())
        return {};
    PopplerPage* page = poppler_document_get_page(document_->document, index);
    if (!page)
        return {};
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    g_object_unref(page);
    return {width, height};
}

std::shared_ptr<Image> PdfPages::pageImage(int index, double scale) const {
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales.
    if (index < 0 || index >= pageCount() || !(scale > 0))
        return nullptr;
    PopplerPage* page = poppler_document_get_page(document_->document, index);
    if (!page)
        return nullptr;
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    if (!(width > 0) || !(height > 0)) {
        g_object_unref(page);
        return nullptr;
    }
    // The longer side decides: 612 × 792 at scale 2 stays at 2 and gives 1224 × 1584 pixels, while
    // a side of 20000 points lowers the scale to 0.4096.
    scale = std::min(scale, kMaximumSide / std::max(width, height));
    const int pixelWidth = std::max(1, static_cast<int>(std::ceil(width * scale)));
    const int pixelHeight = std::max(1, static_cast<int>(std::ceil(height * scale)));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    // A new ARGB32 surface is transparent and a page need not paint its own background, so white
    // goes down first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_destroy(cr);
    g_object_unref(page);
    std::shared_ptr<Image> image;
    // When allocation fails cairo returns a surface in an error state, not null, and drawing on it
    // has no effect, so one check here is enough. The image gets the scale actually used, which
    // may be below the one requested.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        image = Image::imageWithSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

} // namespace platform
