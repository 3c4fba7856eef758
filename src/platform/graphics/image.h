// An immutable picture with a size in points and a scale (pixels per point): loaded by name
// from the resources, from a PNG or JPEG file or bytes, drawn by a bitmap context, or made from
// 8-bit alpha bytes (a mask that paints the fill colour). Images are shared (std::shared_ptr)
// and may be read from any thread.
//
//   std::shared_ptr<platform::Image> button = platform::Image::imageNamed("button.png");
//   auto wide = button->stretchableImage(12, 0);      // 12-point left cap, 1-point middle
//   context.drawImage(*wide, {10, 10, 200, 44});       // caps drawn at their own size
//
// Names: "button.png", "button@2x.png" and "button" all find the resource button.svg (an SVG
// declares its size in points and is rendered once at scale 2 and cached), or else a PNG or JPEG
// of that name among the bundle's resources (resources/images).
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Bundle;
class GraphicsContext;

class Image {
public:
    enum class ResizingMode { Tile, Stretch };

    // From the main bundle's resources, cached by name; empty when there is no such image.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    static std::shared_ptr<Image> imageNamed(std::string_view name, const Bundle& bundle);
    // A PNG or JPEG file (or an SVG, or the first page of a PDF at scale 1), with a photo's
    // orientation applied; empty when the file is missing or not an image.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // The same, scaled down on load (keeping proportions) to at most `maximumPixels` pixels, so a
    // huge photo costs no more memory than that.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path,
                                                          std::int64_t maximumPixels);
    static std::shared_ptr<Image> imageWithData(std::span<const std::uint8_t> bytes,
                                                double scale = 1);
    // An alpha-only image from `width`×`height` bytes, one per pixel, rows from the top; drawing
    // it paints the fill colour with each byte's coverage. Empty when there are too few bytes.
    static std::shared_ptr<Image> imageWithAlphaBytes(int width, int height,
                                                      std::span<const std::uint8_t> bytes,
                                                      double scale = 1);
    // Takes a reference to a cairo image surface (ARGB32 or A8) holding `scale` pixels per point.
    static std::shared_ptr<Image> imageWithSurface(cairo_surface_t* surface, double scale);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const; // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    bool isAlphaMask() const;

    // A copy whose middle column at `leftCapWidth` and middle row at `topCapHeight` stretch
    // while the caps keep their size (a zero cap stretches the whole image in that direction).
    std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
    std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets,
                                          ResizingMode mode = ResizingMode::Tile) const;
    bool isResizable() const { return resizable_; }
    const EdgeInsets& capInsets() const { return capInsets_; }
    ResizingMode resizingMode() const { return resizingMode_; }
    int leftCapWidth() const { return static_cast<int>(capInsets_.left); }
    int topCapHeight() const { return static_cast<int>(capInsets_.top); }

    // Scaled to cover `size` (keeping proportions) and cropped to it around the centre, at
    // `scale` pixels per point.
    std::shared_ptr<Image> scaledAndCropped(Size size, double scale = 1) const;

    // PNG bytes of the pixels (empty on failure).
    std::vector<std::uint8_t> pngData() const;
    // Writes the PNG bytes to `path`, replacing the file atomically; false with `error` set
    // when that fails.
    bool writePng(const std::string& path, std::string* error = nullptr) const;

    // The colour of one pixel (not premultiplied); alpha masks give black with their coverage.
    Color pixelColor(int x, int y) const;

    // Draws into `context` (see GraphicsContext::drawImage).
    void drawInRect(GraphicsContext& context, const Rect& rect) const;
    void drawAtPoint(GraphicsContext& context, Point point) const;

    // The pixels, for drawing code and the hosts.
    cairo_surface_t* surface() const { return surface_; }

private:
    Image(cairo_surface_t* surface, double scale);

    cairo_surface_t* surface_ = nullptr;
    double scale_ = 1;
    bool resizable_ = false;
    EdgeInsets capInsets_;
    ResizingMode resizingMode_ = ResizingMode::Stretch;
};

} // namespace platform
