// Loading, making and converting images. Pixels are kept as cairo image surfaces: ARGB32
// premultiplied for pictures, A8 for alpha masks.
//
// Named images are looked up in the bundle's resources: an SVG of the name is rendered once at
// scale 2 (its width and height attributes give its size in points); a PNG or JPEG is used as it
// is, with scale 2 when its name ends in "@2x". Loaded images are cached by name for the life of
// the program, as the phone caches them.
#include "platform/graphics/image.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/pdf_pages.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// Pixels per point for rendered SVGs. renderSvg uses it for the surface size, the viewport and the
// image's own scale; if the three disagreed, the picture would be cropped or report a wrong size
// in points.
constexpr double kSvgScale = 2;

// Each byte is taken as an unsigned char because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A pixbuf (RGB or RGBA, not premultiplied) as a premultiplied ARGB32 surface.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // The failed surface goes back as it is: imageWithSurface refuses it by its status, and
    // imageFromPixbuf still destroys it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found through each side's own stride, since both libraries may pad a row beyond
        // its last pixel.
        const guchar* in = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const guchar* p = in + x * channels;
            const unsigned a = hasAlpha ? p[3] : 255;
            // Adding 127 before the division rounds to the nearest level instead of down. A red of
            // 200 at alpha 128 gives (25600 + 127) / 255 = 100. Opaque pixels keep their values
            // exactly.
            const unsigned r = (p[0] * a + 127) / 255;
            const unsigned g = (p[1] * a + 127) / 255;
            const unsigned b = (p[2] * a + 127) / 255;
            // Cairo defines ARGB32 as a 32-bit word in the machine's byte order with alpha on top,
            // so the pixel is composed as a number and not byte by byte.
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that the pixels changed behind its back; this pairs with the flush
    // before the first direct write.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Borrows `loaded`, which the caller still has to release, and accepts null, so loaders can pass
// on a failed decode unchecked.
std::shared_ptr<Image> imageFromPixbuf(GdkPixbuf* loaded, double scale) {
    if (!loaded)
        return nullptr;
    // Photos store their orientation in EXIF; the picture is turned as it was taken.
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(loaded);
    // The call above returns a new reference or null. On null the picture is converted unturned,
    // and only a returned reference is released here.
    cairo_surface_t* surface = surfaceFromPixbuf(oriented ? oriented : loaded);
    if (oriented)
        g_object_unref(oriented);
    auto image = Image::imageWithSurface(surface, scale);
    // The image holds its own reference by now, so this drops just the local one. If
    // imageWithSurface refused the surface, this frees it.
    cairo_surface_destroy(surface);
    return image;
}

// Borrows the handle. Gives null when no usable size can be found, the picture would be too large,
// or rendering fails.
std::shared_ptr<Image> renderSvg(RsvgHandle* handle) {
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 ||
        height <= 0) {
        // An SVG without a usable width and height in pixels is measured instead: a null element
        // id means the whole document, and its logical rectangle supplies the size.
        RsvgRectangle ink, logical;
        if (!rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr))
            return nullptr;
        width = logical.width;
        height = logical.height;
    }
    // Rounds up so that a fractional size loses no edge pixels: a width of 10.05 points is 20.1
    // pixels and becomes 21. The small subtraction keeps a product that floating point left just
    // above a whole number from gaining an extra column.
    const int pw = static_cast<int>(std::ceil(width * kSvgScale - 1e-9));
    const int ph = static_cast<int>(std::ceil(height * kSvgScale - 1e-9));
    if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    // The viewport keeps the unrounded size, so the drawing isn't stretched to fill the partly
    // covered last row or column.
    const RsvgRectangle viewport{0, 0, width * kSvgScale, height * kSvgScale};
    GError* error = nullptr;
    const bool rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    std::shared_ptr<Image> image;
    // The surface's own status is not examined here; imageWithSurface refuses one that failed, and
    // the result is then null.
    if (rendered)
        image = Image::imageWithSurface(surface, kSvgScale);
    cairo_surface_destroy(surface);
    return image;
}

std::shared_ptr<Image> loadSvgFile(const std::string& path) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    auto image = renderSvg(handle);
    g_object_unref(handle);
    return image;
}

double scaleFromName(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    return stem.size() > 3 && stem.ends_with("@2x") ? 2 : 1;
}

// Guards the map returned by namedImages(); hold it for each lookup or insertion, but not while an
// image is being decoded.
std::mutex cacheMutex;
std::map<std::string, std::shared_ptr<Image>, std::less<>>& namedImages() {
    // The map is allocated once and not destroyed, so cached images stay valid while other static
    // objects are torn down at exit.
    static auto* cache = new std::map<std::string, std::shared_ptr<Image>, std::less<>>();
    return *cache;
}

} // namespace

// Shares the surface by taking a reference, without copying pixels. A scale that is zero, negative
// or NaN becomes 1, because size() divides by it.
Image::Image(cairo_surface_t* surface, double scale)
    : surface_(cairo_surface_reference(surface)), scale_(scale > 0 ? scale : 1) {}

Image::~Image() {
    cairo_surface_destroy(surface_);
}

// The other factories end here or in the constructor, so this is where the rules for a surface are
// kept: no error status, an image surface, and one of the three formats pixelColor can read. The
// caller keeps its own reference and must not change the pixels afterwards, since images are read
// from several threads.
std::shared_ptr<Image> Image::imageWithSurface(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_A8 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    return imageNamed(name, Bundle::mainBundle());
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name, const Bundle& bundle) {
    // A name is a single file name, so one with a path separator is refused before the bundle is
    // asked.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return nullptr;
    std::string base(name);
    // Just the known picture extensions are cut off, in any letter case. "Button.PNG" becomes
    // "Button", while "icon.v2" stays whole because ".v2" belongs to the name.
    const std::string extension = lowercase(std::filesystem::path(base).extension().string());
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".svg")
        base.erase(base.size() - extension.size());
    if (base.ends_with("@2x"))
        base.erase(base.size() - 3);

    // The first of these the bundle has is the image; the cache is keyed by its file, so two
    // names of one image share it and bundles over other folders never mix theirs up.
    const std::pair<std::string, std::string> candidates[] = {
        {base, "svg"}, {base + "@2x", "png"}, {base, "png"}, {base, "jpg"}, {base, "jpeg"}};
    std::optional<std::string> path;
    for (const auto& [file, type] : candidates)
        if (!path)
            path = bundle.pathForResource(file, type);
    if (!path)
        return nullptr;
    {
        std::lock_guard lock(cacheMutex);
        auto found = namedImages().find(*path);
        if (found != namedImages().end())
            return found->second;
    }
    // Rendered outside the lock; when two threads race, the first stored wins and both get it.
    std::shared_ptr<Image> image = imageWithContentsOfFile(*path);
    // A failed load is not stored, so the next request for the name tries the file again.
    if (!image)
        return nullptr;
    std::lock_guard lock(cacheMutex);
    // emplace leaves an existing entry alone and returns it, so a thread that finishes second
    // drops its own copy and hands out the stored one.
    return namedImages().emplace(*path, image).first->second;
}

// The extension chooses the decoder: SVG goes to librsvg, PDF gives its first page at scale 1, and
// everything else is left to gdk-pixbuf, which recognises formats by content.
std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    const std::string extension = lowercase(std::filesystem::path(path).extension().string());
    if (extension == ".svg")
        return loadSvgFile(path);
    if (extension == ".pdf") {
        auto pdf = PdfPages::open(path);
        return pdf ? pdf->pageImage(0, 1) : nullptr;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (error)
        g_error_free(error);
    // On a failed decode `pixbuf` is null, and imageFromPixbuf turns that into a null image.
    auto image = imageFromPixbuf(pixbuf, scaleFromName(path));
    if (pixbuf)
        g_object_unref(pixbuf);
    return image;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path,
                                                      std::int64_t maximumPixels) {
    int width = 0, height = 0;
    // Falls back to the plain loader when the header can't be read, the limit isn't positive, or
    // the picture already fits. The product is taken in 64 bits because two int sides can overflow
    // 32.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0 ||
        maximumPixels <= 0 ||
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) <= maximumPixels)
        return imageWithContentsOfFile(path);
    // The limit is on area, so each side shrinks by the square root of the ratio. A 4000 × 3000
    // photo limited to 3,000,000 pixels gets sqrt(0.25) = 0.5 and loads as 2000 × 1500.
    const double factor =
        std::sqrt(static_cast<double>(maximumPixels) / (static_cast<double>(width) * height));
    // Truncation keeps the product from creeping over the limit, and the minimum of 1 keeps a very
    // thin picture from getting a side of zero.
    const int scaledWidth = std::max(1, static_cast<int>(width * factor));
    const int scaledHeight = std::max(1, static_cast<int>(height * factor));
    GError* error = nullptr;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_file_at_scale(path.c_str(), scaledWidth, scaledHeight, TRUE, &error);
    if (error)
        g_error_free(error);
    auto image = imageFromPixbuf(pixbuf, 1);
    if (pixbuf)
        g_object_unref(pixbuf);
    return image;
}

std::shared_ptr<Image> Image::imageWithData(std::span<const std::uint8_t> bytes, double scale) {
    if (bytes.empty())
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    // GLib expects the error pointer to be null when a call receives it, so it is cleared before
    // being passed to the close below.
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    // Close stands before `&& ok` so that it runs even after a failed write; a loader must be
    // closed before its last reference goes. It also reports data that ended too early, which the
    // write alone may accept.
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error)
        g_error_free(error);
    std::shared_ptr<Image> image;
    // The pixbuf belongs to the loader, so it is converted before the loader is released and is
    // not released itself.
    if (ok)
        image = imageFromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader), scale);
    g_object_unref(loader);
    return image;
}

std::shared_ptr<Image> Image::imageWithAlphaBytes(int width, int height,
                                                  std::span<const std::uint8_t> bytes,
                                                  double scale) {
    // The product is taken in size_t so that large sides don't overflow int. Bytes beyond width ×
    // height are ignored.
    if (width <= 0 || height <= 0 ||
        bytes.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The input rows are packed but cairo's are padded, so one copy of the whole block would skew
    // the mask: at width 5 cairo's A8 stride is 8.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                    bytes.data() + static_cast<std::ptrdiff_t>(y) * width, width);
    cairo_surface_mark_dirty(surface);
    auto image = imageWithSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_);
}
int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_);
}
Size Image::size() const {
    // May be fractional: 45 pixels at scale 2 are 22.5 points.
    return {pixelWidth() / scale_, pixelHeight() / scale_};
}
bool Image::isAlphaMask() const {
    return cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_A8;
}

// The copy shares the surface and takes over no earlier caps. With a left cap of 12 on an image 25
// points wide, the right cap is 25 − 12 − 1 = 12. A zero or negative left cap leaves both side
// caps at 0, so the full width stretches; the top cap works likewise.
std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    auto copy = std::shared_ptr<Image>(new Image(surface_, scale_));
    const Size s = size();
    // The one-point column after the left cap (and row after the top cap) is what stretches.
    const double left = std::clamp<double>(leftCapWidth, 0, s.width);
    const double top = std::clamp<double>(topCapHeight, 0, s.height);
    copy->capInsets_ = {top, left, top > 0 ? std::max(0.0, s.height - top - 1) : 0,
                        left > 0 ? std::max(0.0, s.width - left - 1) : 0};
    copy->resizable_ = leftCapWidth > 0 || topCapHeight > 0;
    copy->resizingMode_ = ResizingMode::Stretch;
    return copy;
}

std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets, ResizingMode mode) const {
    auto copy = std::shared_ptr<Image>(new Image(surface_, scale_));
    const Size s = size();
    // Negative insets count as 0. Each axis is then fitted separately: caps of 30 and 20 on a
    // width of 40 add up to 50, so both become 20.
    EdgeInsets caps{std::max(0.0, capInsets.top), std::max(0.0, capInsets.left),
                    std::max(0.0, capInsets.bottom), std::max(0.0, capInsets.right)};
    // Caps larger than the image leave no middle; keep them inside it.
    if (caps.left + caps.right > s.width)
        caps.left = caps.right = s.width / 2;
    if (caps.top + caps.bottom > s.height)
        caps.top = caps.bottom = s.height / 2;
    copy->capInsets_ = caps;
    copy->resizable_ = true;
    copy->resizingMode_ = mode;
    return copy;
}

std::shared_ptr<Image> Image::scaledAndCropped(Size target, double scale) const {
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(target.width > 0) || !(target.height > 0))
        return nullptr;
    const Size s = size();
    // The larger ratio covers the target on both axes. A 400 × 300 image for 100 × 100 has ratios
    // 0.25 and 0.333; with the latter it is drawn 133.3 × 100, starting at x = −16.7, and the
    // bitmap's edges crop the excess equally on both sides.
    const double factor = std::max(target.width / s.width, target.height / s.height);
    const Size drawn{s.width * factor, s.height * factor};
    auto context = GraphicsContext::makeBitmap(target, scale);
    context->setInterpolationQuality(InterpolationQuality::High);
    // A mask draws its coverage in black.
    context->drawImage(*this, Rect{(target.width - drawn.width) / 2,
                                   (target.height - drawn.height) / 2, drawn.width, drawn.height});
    return context->makeImage();
}

// Cairo calls this repeatedly with pieces of the PNG; `closure` is the vector that pngData passes
// in.
static cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> Image::pngData() const {
    std::vector<std::uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(surface_, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
        bytes.clear();
    return bytes;
}

bool Image::writePng(const std::string& path, std::string* error) const {
    const std::vector<std::uint8_t> png = pngData();
    if (png.empty()) {
        if (error)
            *error = "cannot encode the image as PNG for '" + path + "'";
        return false;
    }
    return FileManager::defaultManager().writeAtomically(path, png, error);
}

Color Image::pixelColor(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clearColor();
    // Images are immutable and flushed when made, so reading needs no flush (which would
    // write to a surface other threads may be drawing from).
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    switch (cairo_image_surface_get_format(surface_)) {
    case CAIRO_FORMAT_A8:
        return Color::white(0, row[x] / 255.0);
    case CAIRO_FORMAT_RGB24:
    case CAIRO_FORMAT_ARGB32: {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        // RGB24 leaves its top byte undefined, so the pixel counts as opaque instead of being read
        // from there.
        const double a = cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24
                             ? 255
                             : static_cast<double>(pixel >> 24);
        // Must precede the divisions below, which undo the premultiplication: a stored red of 100
        // at alpha 128 gives 100 / 128 = 0.78.
        if (a == 0)
            return Color::clearColor();
        return Color::rgba(((pixel >> 16) & 0xff) / a, ((pixel >> 8) & 0xff) / a,
                           (pixel & 0xff) / a, a / 255);
    }
    default:
        return Color::clearColor();
    }
}

void Image::drawInRect(GraphicsContext& context, const Rect& rect) const {
    context.drawImage(*this, rect);
}

void Image::drawAtPoint(GraphicsContext& context, Point point) const {
    context.drawImageAtPoint(*this, point);
}

} // namespace platform
