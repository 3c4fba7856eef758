// The window host: the program on the desktop. It shows the key window in an SDL2 window at
// twice its size in points, runs the main run loop between the desktop's events, and turns the
// mouse and keyboard into what the screens expect of a finger and a keyboard.
//
//   platform::WindowHost host;
//   if (!host.open(&error)) { ... }
//   return host.run();                 // until the window is closed
//
// Design notes:
//  1. One thread: the loop runs the main queue's due items and timers (RunLoop::runOnce), draws,
//     then sleeps in SDL_WaitEventTimeout until the next timer is due; work queued from other
//     threads wakes it through an SDL user event.
//  2. The key window is composed into one ARGB32 picture, as the headless host's screenshot is;
//     only the rows that changed since the last frame are copied into the window's texture.
//  3. The mouse is one finger: press, drag and release are a touch; a quick second click is a
//     double tap (the window counts taps). The wheel scrolls the scroll view under the pointer;
//     Ctrl+wheel zooms it; Shift+drag pinches with two fingers about the press point.
//  4. Typed text and the Return, Tab, Backspace and Escape keys go to the first responder; the
//     arrows, Home, End, Delete and Ctrl+A/C/X/V go through Keyboard::pressKey to the text
//     input being edited.
//  5. Minimising the window sends the program to the background and restoring brings it back;
//     losing and gaining the focus resign and regain active; closing it terminates.
//  6. While the application ignores touches, mouse presses are dropped.
//  7. A file dropped on the window is handed to the application as a file URL.
//  8. A local notification with text that falls due goes to the desktop's notification service
//     (desktop_notification.h) from a background queue; when none answers, the window shows it
//     as a banner across its top for four seconds. The badge shows in the window title.
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/uikit/touch.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class Window;

class WindowHost {
public:
    WindowHost();
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the desktop window at `position` (centred when not given); false with a reason when
    // there is no display.
    bool open(std::string* error, std::optional<Point> position = std::nullopt);
    // Runs until the window is closed or the application terminates; returns the exit status.
    int run();

    // --- Steps of the loop, for tests ---------------------------------------------------------
    // Handles every waiting desktop event (waiting up to `seconds` for the first); false once
    // the window was closed.
    bool processEvents(double seconds);
    // Draws the key window and copies what changed into the desktop window.
    void renderFrame();
    // How many pixel rows the last frame copied (0 when nothing changed).
    int lastCopiedRows() const { return lastCopiedRows_; }

    // What sends a due notification to the desktop (sendDesktopNotification unless replaced, as
    // tests do); called on a background queue with the title and the body.
    using DesktopNotifier = std::function<bool(const std::string&, const std::string&)>;
    void setDesktopNotifier(DesktopNotifier notifier);
    // The text of the banner shown now in the window; empty when none.
    std::string bannerText() const;

    // Opens `url` with the desktop's opener (xdg-open), without a shell.
    static bool openWithDesktop(const std::string& url);

private:
    void handle(const SDL_Event& event);
    Point toPoints(int x, int y) const;
    void mouseDown(Point point, bool pinch);
    void mouseMoved(Point point);
    void mouseUp();
    void wheel(Point point, double dx, double dy, bool zoom);
    void updateDesktopState();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint32_t wakeEvent_ = 0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    std::vector<std::uint32_t> lastFrame_;
    int lastCopiedRows_ = 0;
    bool closed_ = false;

    TouchSet touches_;
    bool pinching_ = false;
    Point pressPoint_;
    int shownBadge_ = -1;
    int idleTimerDisabled_ = -1;

    // Shared with the notification work on other queues, which may outlive the host.
    struct NotificationState {
        std::mutex mutex;
        DesktopNotifier notifier;
        std::string bannerText;
        double bannerUntil = 0; // seconds since 1970 on the program's clock
    };
    std::shared_ptr<NotificationState> notifications_;
    void presentNotification(const std::string& body);
    void drawBanner(std::uint32_t* pixels, int width, int height, int stride);
};

} // namespace platform
