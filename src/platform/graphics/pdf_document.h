// A PDF document written page by page with the same drawing calls as the screen: a file (or
// bytes in memory), pages of a given size (US Letter, 612 × 792 points, by default), and one
// GraphicsContext per page with the origin at the top left.
//
//   std::string error;
//   auto pdf = platform::PdfDocument::create(path, platform::PdfDocument::kLetter, &error);
//   if (!pdf) { log(error); return; }
//   pdf->beginPage();
//   pdf->context()->drawAtPoint("Report", {30, 30}, font);
//   if (!pdf->close(&error)) ...
#pragma once

#include "platform/graphics/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class GraphicsContext;

class PdfDocument {
public:
    static constexpr Rect kLetter{0, 0, 612, 792};

    // A document written to `path` at close (replacing the file atomically); empty with `error`
    // set when no file can be written there.
    static std::unique_ptr<PdfDocument> create(const std::string& path,
                                               const Rect& defaultPageBounds = kLetter,
                                               std::string* error = nullptr);
    // A document kept in memory (see data()).
    static std::unique_ptr<PdfDocument> createInMemory(const Rect& defaultPageBounds = kLetter);

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Ends the current page, if any, and begins a new one of the default (or given) size.
    void beginPage();
    void beginPage(const Rect& bounds);
    // The current page's context; null before the first page and after close.
    GraphicsContext* context() const { return context_.get(); }
    Rect pageBounds() const { return pageBounds_; }
    int pageCount() const { return pageCount_; }

    // Ends the last page and writes the file; false with `error` set when writing failed (an
    // old file of that name is then unchanged). A document closed without any page gets one
    // empty page, as PDF needs at least one. Closing again answers as the first close did.
    bool close(std::string* error = nullptr);
    // The bytes of an in-memory document after close.
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    PdfDocument() = default;
    void endPage();

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
    std::unique_ptr<GraphicsContext> context_;
    Rect defaultBounds_ = kLetter;
    Rect pageBounds_ = kLetter;
    int pageCount_ = 0;
    bool closed_ = false;
    bool closeSucceeded_ = false;
    bool inPage_ = false;
    std::string path_;
    std::vector<std::uint8_t> data_;
};

} // namespace platform
