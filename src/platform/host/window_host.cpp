/*
 * Shows the key window's picture in an SDL window and feeds SDL's events back to the application
 * as touches, keys, scrolling and state changes. open() has to succeed before run(), whose loop
 * does one pass of the main run loop, draws a frame and then sleeps until an event, a timer or the
 * next animation frame is due. lastFrame_ ties drawing together: it holds the pixels last sent, so
 * only changed rows are copied, and emptying it forces a whole copy. Notifications go through a
 * state shared with background work, which falls back to a banner drawn over the frame.
 */
#include "platform/host/window_host.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/host/desktop_notification.h"
#include "platform/services/audio_session.h"
#include "platform/uikit/application.h"
#include "platform/uikit/key_input.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/window.h"

#include <SDL2/SDL.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

// POSIX leaves it to the program to declare this; openWithDesktop hands it to the child as its
// environment.
extern char** environ;

namespace platform {

namespace {

// The desktop keys that move the caret, delete forward or use the pasteboard in a text field.
std::optional<Key> desktopEditingKey(SDL_Keycode code, Uint16 modifiers) {
    // With Ctrl held only these four keys count. Other combinations return nothing here rather
    // than fall through, so Ctrl+Left does not act as a plain Left.
    if (modifiers & KMOD_CTRL) {
        switch (code) {
        case SDLK_a:
            return Key::SelectAll;
        case SDLK_c:
            return Key::Copy;
        case SDLK_x:
            return Key::Cut;
        case SDLK_v:
            return Key::Paste;
        default:
            return std::nullopt;
        }
    }
    switch (code) {
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    case SDLK_DELETE:
        return Key::Delete;
    default:
        return std::nullopt;
    }
}

// In points, like the wheel step and the banner height: a pinch starts with its two fingers 40
// points apart.
constexpr double kPinchHalfDistance = 20;
constexpr double kWheelStep = 20;
constexpr double kFrameInterval = 1.0 / 60;
// The longest sleep of run() when no timer, animation or banner asks for an earlier pass.
constexpr double kLongestWait = 1.0;
constexpr double kBannerSeconds = 4.0;
constexpr double kBannerHeight = 44;

// "file://" and the path with everything but unreserved characters and '/' percent-encoded.
std::string fileURL(const char* path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char* p = path; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The returned pointer owns nothing, and the key window can change between events, so it is looked
// up again for each use and never stored in the host.
Window* keyWindow() {
    auto window = Window::keyWindow();
    return window.get();
}

} // namespace

// The state is held by a shared pointer so that work queued by presentNotification can keep a weak
// one and notice that the host is gone.
WindowHost::WindowHost() : notifications_(std::make_shared<NotificationState>()) {
    notifications_->notifier = [](const std::string& summary, const std::string& body) {
        return sendDesktopNotification(summary, body, nullptr);
    };
}

WindowHost::~WindowHost() {
    // The notification presenter captures this host, so it must be taken back before the members
    // go away.
    RunLoop::main().setWakeUpHandler({});
    Application::sharedApplication().setURLOpener({});
    Application::sharedApplication().setLocalNotificationPresenter({});
    // Texture, renderer, window: each is made from the next, so they are released in this order.
    // The null checks cover an open() that stopped halfway or was never called.
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    // SDL's video stays up for the rest of the process: quitting it unloads the X libraries it
    // loaded, which then leave their own allocations behind as leaks of unknown modules.
}

// On failure returns false and, when `error` is given, fills it with the step and SDL's own
// reason. What was already made stays in the members for the destructor to release.
bool WindowHost::open(std::string* error, std::optional<Point> position) {
    auto fail = [error](const std::string& what) {
        if (error)
            *error = what + ": " + SDL_GetError();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail("cannot open the display");
    const Rect bounds = Screen::mainScreen().bounds();
    const double scale = Screen::mainScreen().scale();
    // The window is sized in pixels, the screen in points: 320 by 480 points at scale 2 make 640
    // by 960 pixels.
    pixelWidth_ = int(std::lround(bounds.size.width * scale));
    pixelHeight_ = int(std::lround(bounds.size.height * scale));
    const int x = position ? int(position->x) : int(SDL_WINDOWPOS_CENTERED);
    const int y = position ? int(position->y) : int(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow("Ledrix", x, y, pixelWidth_, pixelHeight_, SDL_WINDOW_SHOWN);
    if (!window_)
        return fail("cannot make the window");
    // A software renderer draws the same everywhere, also under Xvfb.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_)
        return fail("cannot draw into the window");
    // ARGB8888 is the same 32-bit word as a cairo ARGB32 pixel, so renderFrame can pass rows on
    // without converting them.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 pixelWidth_, pixelHeight_);
    if (!texture_)
        return fail("cannot make the window's picture");
    // An event type of the program's own, so a wake-up cannot be mistaken for input; handle() lets
    // it pass through its default case.
    wakeEvent_ = SDL_RegisterEvents(1);
    const std::uint32_t wake = wakeEvent_;
    // Without this event, work queued from another thread while processEvents sleeps would wait
    // for the timeout, up to a second. The type is captured by value, so the handler does not
    // touch the host.
    RunLoop::main().setWakeUpHandler([wake] {
        SDL_Event event{};
        event.type = wake;
        SDL_PushEvent(&event); // safe from any thread
    });
    Application::sharedApplication().setURLOpener(&WindowHost::openWithDesktop);
    // Recorders and players use the desktop's sound devices (none: they fail or play silently).
    AudioSession::sharedInstance().setDevices(makeSdlAudioDevices());
    Application::sharedApplication().setLocalNotificationPresenter(
        [this](const LocalNotification& shown) {
            if (shown.alertBody && !shown.alertBody->empty())
                presentNotification(*shown.alertBody);
        });
    // SDL sends SDL_TEXTINPUT only while text input is on, and typed characters arrive by that
    // event alone.
    SDL_StartTextInput();
    lastFrame_.clear();
    return true;
}

int WindowHost::run() {
    auto& app = Application::sharedApplication();
    app.launch();
    while (!closed_ && !app.isTerminated()) {
        RunLoop::main().runOnce();
        renderFrame();
        double wait = kLongestWait;
        // Something still moving or waiting to be drawn asks for the next frame in 1/60 s.
        // Otherwise the sleep lasts until the next timer: one due in 0.25 s gives 0.25, an overdue
        // one gives 0, and none leaves the full second.
        if (Layer::runningAnimationCount() > 0 || View::hasPendingDisplayUpdate()) {
            wait = kFrameInterval;
        } else if (auto next = RunLoop::main().nextFireDate()) {
            wait = std::clamp(next->timeIntervalSinceDate(Clock::now()), 0.0, kLongestWait);
        }
        // A banner ends by the clock and not by an event, so the loop wakes about every 0.1 s to
        // notice that its time is up and draw the frame without it.
        if (!bannerText().empty())
            wait = std::min(wait, kFrameInterval * 6);
        processEvents(wait);
    }
    // Reached both when the window was closed and when the application ended itself.
    app.terminate();
    return 0;
}

bool WindowHost::processEvents(double seconds) {
    SDL_Event event;
    // Rounded up so that a short wait does not become zero and make the loop spin: 0.0004 s waits
    // 1 ms, and a frame of 1/60 s waits 17 ms.
    const int timeout = int(std::ceil(std::max(0.0, seconds) * 1000));
    if (SDL_WaitEventTimeout(&event, timeout))
        handle(event);
    // Only the first event is waited for; the rest of the queue is drained without waiting, so a
    // burst of mouse moves costs one frame and not one each. Once the window is closed, the
    // remaining events are left alone.
    while (!closed_ && SDL_PollEvent(&event))
        handle(event);
    return !closed_;
}

void WindowHost::renderFrame() {
    // Comes before the early returns, so the title and the screen saver follow the application
    // even when there is no picture to draw.
    updateDesktopState();
    lastCopiedRows_ = 0;
    Window* window = keyWindow();
    if (!window || !texture_)
        return;
    auto picture = window->snapshot();
    if (!picture || !picture->surface())
        return;
    cairo_surface_t* surface = picture->surface();
    // Cairo may hold back drawing; the pixels may be read directly only after a flush.
    cairo_surface_flush(surface);
    // The picture may differ in size from the window; taking the smaller of each keeps the copy
    // inside both buffers.
    const int width = std::min(pixelWidth_, cairo_image_surface_get_width(surface));
    const int height = std::min(pixelHeight_, cairo_image_surface_get_height(surface));
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data)
        return;
    // An emptied lastFrame_ has the wrong size and so counts as a first frame, which is how the
    // banner and an exposed window get everything copied again.
    const bool firstFrame =
        lastFrame_.size() != std::size_t(pixelWidth_) * std::size_t(pixelHeight_);
    if (firstFrame)
        lastFrame_.assign(std::size_t(pixelWidth_) * std::size_t(pixelHeight_), 0);
    // Only the band of rows that changed goes to the window.
    int top = height, bottom = -1;
    // Rows of the picture lie `stride` bytes apart, rows of the kept frame exactly pixelWidth_
    // pixels apart, hence the two offsets. If only rows 100 and 300 differ, top is 100 and bottom
    // 300, and the band of 201 rows includes the unchanged ones between.
    for (int row = 0; row < height; ++row) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(data + std::size_t(row) * std::size_t(stride));
        std::uint32_t* kept = lastFrame_.data() + std::size_t(row) * std::size_t(pixelWidth_);
        if (firstFrame || std::memcmp(source, kept, std::size_t(width) * 4) != 0) {
            std::memcpy(kept, source, std::size_t(width) * 4);
            top = std::min(top, row);
            bottom = row;
        }
    }
    if (!bannerText().empty()) {
        // The banner goes over a copy of the frame, never into the window's own picture; the
        // next frame without it is copied whole.
        std::vector<std::uint32_t> frame(lastFrame_);
        drawBanner(frame.data(), pixelWidth_, pixelHeight_, pixelWidth_ * 4);
        lastFrame_.clear();
        SDL_UpdateTexture(texture_, nullptr, frame.data(), pixelWidth_ * 4);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        lastCopiedRows_ = pixelHeight_;
        return;
    }
    // No row changed: top is still `height` and bottom still -1.
    if (bottom < top)
        return;
    const SDL_Rect band{0, top, pixelWidth_, bottom - top + 1};
    // The texture keeps its rows outside the band from earlier updates, so copying it whole below
    // still shows the complete picture.
    SDL_UpdateTexture(texture_, &band,
                      lastFrame_.data() + std::size_t(top) * std::size_t(pixelWidth_),
                      pixelWidth_ * 4);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    lastCopiedRows_ = band.h;
}

void WindowHost::updateDesktopState() {
    auto& app = Application::sharedApplication();
    if (!window_)
        return;
    // Runs on every frame, so SDL is called only when the value differs from the one last applied.
    // A badge of 3 gives "Ledrix (3)"; zero or less gives the plain name.
    if (app.applicationIconBadgeNumber() != shownBadge_) {
        shownBadge_ = app.applicationIconBadgeNumber();
        const std::string title =
            shownBadge_ > 0 ? "Ledrix (" + std::to_string(shownBadge_) + ")" : "Ledrix";
        SDL_SetWindowTitle(window_, title.c_str());
    }
    const int idle = app.isIdleTimerDisabled() ? 1 : 0;
    if (idle != idleTimerDisabled_) {
        idleTimerDisabled_ = idle;
        if (idle)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
}

void WindowHost::setDesktopNotifier(DesktopNotifier notifier) {
    // The notifier is read on a background queue, so it is replaced under the same lock.
    std::lock_guard lock(notifications_->mutex);
    notifications_->notifier = std::move(notifier);
}

std::string WindowHost::bannerText() const {
    std::lock_guard lock(notifications_->mutex);
    if (notifications_->bannerText.empty())
        return {};
    // Asking is also what ends a banner: the first call at or after bannerUntil clears the text,
    // so no timer is needed.
    if (Clock::now().timeIntervalSince1970() >= notifications_->bannerUntil) {
        notifications_->bannerText.clear();
        return {};
    }
    return notifications_->bannerText;
}

void WindowHost::presentNotification(const std::string& body) {
    // Weak, so queued work does not keep the state alive past the host; if the host is gone, each
    // step returns without doing anything.
    std::weak_ptr<NotificationState> weak = notifications_;
    Queue::global().async([weak, body] {
        auto state = weak.lock();
        if (!state)
            return;
        // Copied under the lock but called outside it, because renderFrame takes the same lock
        // through bannerText() and would stall behind a slow notification service.
        DesktopNotifier notifier;
        {
            std::lock_guard lock(state->mutex);
            notifier = state->notifier;
        }
        // An empty notifier counts as unanswered, just like one that returns false, and leads to
        // the banner.
        if (notifier && notifier("Ledrix", body))
            return;
        // No service answered: the window shows it itself.
        Queue::main().async([weak, body] {
            auto shown = weak.lock();
            if (!shown)
                return;
            std::lock_guard lock(shown->mutex);
            // A later notification replaces the text of the one showing and starts the four
            // seconds anew.
            shown->bannerText = body;
            shown->bannerUntil = Clock::now().timeIntervalSince1970() + kBannerSeconds;
        });
    });
}

void WindowHost::drawBanner(std::uint32_t* pixels, int width, int height, int stride) {
    // Asked again here because the time may have run out since renderFrame looked; the copied
    // frame then goes out without a banner.
    const std::string text = bannerText();
    if (text.empty() || width <= 0 || height <= 0)
        return;
    // The surface draws straight into the caller's pixels, which must outlive it; `stride` is in
    // bytes, four for each pixel.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cairo = cairo_create(surface);
    const double scale = Screen::mainScreen().scale();
    {
        // Drawing is in points: 640 pixels at scale 2 are 320 points, which leaves 296 for the
        // text between its margins. The inner scope ends the context before the cairo_t it draws
        // with is destroyed.
        GraphicsContext context(cairo, {width / scale, height / scale}, scale);
        const Rect band{0, 0, width / scale, kBannerHeight};
        context.setFillColor(Color::rgba(0.1, 0.1, 0.12, 0.92));
        context.fillRect(band);
        context.setFillColor(Color::whiteColor());
        // Drawn as plain text: whatever the body holds shows as it is.
        // One line, centred in the band; a long body ends in an ellipsis.
        context.drawInRect(text, {12, (kBannerHeight - 18) / 2, band.size.width - 24, 18},
                           Font::systemFontOfSize(14), LineBreakMode::TailTruncation);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

Point WindowHost::toPoints(int x, int y) const {
    // The reverse of the scaling in open(): pixel 320 at scale 2 is point 160.
    const double scale = Screen::mainScreen().scale();
    return {x / scale, y / scale};
}

void WindowHost::handle(const SDL_Event& event) {
    auto& app = Application::sharedApplication();
    Window* window = keyWindow();
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            app.enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            app.enterForeground();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            app.resignActive();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Focus alone does not activate an application still in the background; the restored
            // event has to bring it to the foreground first.
            if (app.applicationState() != ApplicationState::Background)
                app.becomeActive();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            lastFrame_.clear(); // draw everything again
            break;
        default:
            break;
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
        // Only the left button acts as a finger. Shift is read at the press alone, so letting go
        // of it during the drag does not turn a pinch into a single touch.
        if (event.button.button == SDL_BUTTON_LEFT)
            mouseDown(toPoints(event.button.x, event.button.y),
                      (SDL_GetModState() & KMOD_SHIFT) != 0);
        return;
    case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK)
            mouseMoved(toPoints(event.motion.x, event.motion.y));
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            mouseUp();
        return;
    case SDL_MOUSEWHEEL:
        wheel(toPoints(event.wheel.mouseX, event.wheel.mouseY), event.wheel.x, event.wheel.y,
              (SDL_GetModState() & KMOD_CTRL) != 0);
        return;
    case SDL_DROPFILE:
        // A file dropped on the window is handed over as another program hands one over.
        if (event.drop.file) {
            app.handOverURL(fileURL(event.drop.file), "Desktop");
            // SDL allocates the dropped name and leaves it to the receiver to free.
            SDL_free(event.drop.file);
        }
        return;
    case SDL_TEXTINPUT:
        if (window)
            sendText(*window, event.text.text);
        return;
    case SDL_KEYDOWN:
        if (!window)
            return;
        // Only keys that produce no text are handled here; characters come by SDL_TEXTINPUT and
        // would be entered twice if they were sent from here as well.
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            sendNamedKey(*window, "Return");
            break;
        case SDLK_BACKSPACE:
            sendNamedKey(*window, "Backspace");
            break;
        case SDLK_TAB:
            sendNamedKey(*window, "Tab");
            break;
        case SDLK_ESCAPE:
            sendNamedKey(*window, "Escape");
            break;
        default:
            // The editing keys a text field knows take the keyboard's own way (an input view
            // that takes physical keys sees them first).
            if (auto key = desktopEditingKey(event.key.keysym.sym, event.key.keysym.mod))
                Keyboard::shared().pressKey(*key, (event.key.keysym.mod & KMOD_SHIFT) != 0);
            break;
        }
        return;
    default:
        // The wake-up event only ends the wait.
        return;
    }
}

void WindowHost::mouseDown(Point point, bool pinch) {
    Window* window = keyWindow();
    // A press while touches are still down is refused, so one gesture at a time owns touches_.
    if (!window || !touches_.empty() ||
        Application::sharedApplication().isIgnoringInteractionEvents())
        return;
    pinching_ = pinch;
    pressPoint_ = point;
    if (pinch)
        touches_ = window->touchesDown(
            {{point.x - kPinchHalfDistance, point.y}, {point.x + kPinchHalfDistance, point.y}});
    else
        touches_ = window->touchesDown({point});
}

void WindowHost::mouseMoved(Point point) {
    Window* window = keyWindow();
    if (!window || touches_.empty())
        return;
    // For a press at x 100 the fingers start at 80 and 120. Moving the pointer to 110 makes the
    // offset 30 and puts them at 70 and 130, so their distance grows from 40 to 60. The two points
    // keep the order in which mouseDown placed the touches.
    if (pinching_) {
        // The fingers sit symmetrically about the press point; the pointer moves one of them.
        const Point offset{kPinchHalfDistance + point.x - pressPoint_.x, point.y - pressPoint_.y};
        window->touchesMove(touches_, {{pressPoint_.x - offset.x, pressPoint_.y - offset.y},
                                       {pressPoint_.x + offset.x, pressPoint_.y + offset.y}});
        return;
    }
    window->touchesMove(touches_, {point});
}

void WindowHost::mouseUp() {
    Window* window = keyWindow();
    if (window && !touches_.empty())
        window->touchesUp(touches_);
    // Cleared even when no window is left to receive the release; otherwise mouseDown would refuse
    // every later press.
    touches_.clear();
    pinching_ = false;
}

void WindowHost::wheel(Point point, double dx, double dy, bool zoom) {
    Window* window = keyWindow();
    if (!window || Application::sharedApplication().isIgnoringInteractionEvents())
        return;
    std::shared_ptr<View> view = window->hitTest(point, nullptr);
    ScrollView* scroll = nullptr;
    // Climbs from the view under the pointer to the nearest scroll view around it. If that one has
    // scrolling switched off the wheel does nothing; outer scroll views are not tried.
    for (View* v = view.get(); v && !scroll; v = v->superviewPointer())
        scroll = dynamic_cast<ScrollView*>(v);
    if (!scroll || !scroll->isScrollEnabled())
        return;
    if (zoom) {
        // Each notch changes the zoom by a tenth of its current value, within the view's limits:
        // from 1.0, one notch up gives 1.1 and one down 0.9.
        const double scale = std::clamp(scroll->zoomScale() * (1 + 0.1 * dy),
                                        scroll->minimumZoomScale(), scroll->maximumZoomScale());
        scroll->setZoomScale(scale);
        return;
    }
    const Size content = scroll->contentSize();
    const Size visible = scroll->bounds().size;
    Point offset = scroll->contentOffset();
    // A positive step moves towards the start: from 50 one notch gives 30, and from 10 it stops at
    // 0. The inner max keeps the upper limit at 0 when the content is smaller than the view, since
    // clamp needs its limits in order.
    offset.x =
        std::clamp(offset.x - dx * kWheelStep, 0.0, std::max(0.0, content.width - visible.width));
    offset.y =
        std::clamp(offset.y - dy * kWheelStep, 0.0, std::max(0.0, content.height - visible.height));
    scroll->setContentOffset(offset);
}

bool WindowHost::openWithDesktop(const std::string& url) {
    // The address is one argument of the opener, never shell text; a URL never starts with '-'
    // (Application::canOpenURL), so it cannot pass for an option.
    if (url.empty() || url.front() == '-')
        return false;
    const char* arguments[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = 0;
    // Looks the program up in PATH and returns nonzero if it could not be started. A true result
    // of this function therefore means the opener was started, not that the address was opened.
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(arguments),
                     environ) != 0)
        return false;
    // Somebody has to collect the child's exit status or it stays behind as a zombie. A detached
    // thread does the waiting so the window does not freeze, and it takes the process id by value
    // because this function returns first.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace platform
