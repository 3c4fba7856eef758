// Reading a PDF file's pages as pictures (poppler): how many pages, each page's size in points,
// and a page drawn at a scale over white, for the document preview and attachment thumbnails.
//
//   std::string error;
//   auto pdf = platform::PdfPages::open(path, &error);
//   if (!pdf) return show(error);
//   for (int i = 0; i < pdf->pageCount(); ++i) pages.push_back(pdf->pageImage(i, 2));
//
// A damaged or password-protected file does not open; an index outside the pages gives none.
#pragma once

#include "platform/graphics/geometry.h"

#include <memory>
#include <string>

namespace platform {

class Image;

class PdfPages {
public:
    static std::unique_ptr<PdfPages> open(const std::string& path, std::string* error = nullptr);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    int pageCount() const;
    // Points; zero for an index outside the pages.
    Size pageSize(int index) const;
    // The page at `scale` pixels per point (an image of that scale), or none.
    std::shared_ptr<Image> pageImage(int index, double scale = 2) const;

private:
    struct Document;
    explicit PdfPages(std::unique_ptr<Document> document);
    std::unique_ptr<Document> document_;
};

} // namespace platform
