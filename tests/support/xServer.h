#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A private X server (Xvfb) with one screen of the given size, for a test that needs a screen
// to itself: its own size, no other test's windows on it. Stopped when the object goes.
class XvfbServer {
public:
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !name.empty(); }
    // The display name, such as ":5".
    const std::string& display() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

// The display that the tests run under: $DISPLAY.
std::string currentDisplay();

struct ScreenRect {
    int x = 0;  // position of the client area on the screen
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// A connection of the test's own to an X server, to look at and act on another process's windows.
class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool connected() const { return handle != nullptr; }

    // The window that the process marked with its pid (_NET_WM_PID), or 0 when it has none.
    unsigned long findWindow(pid_t pid);

    ScreenRect screen();
    ScreenRect geometry(unsigned long window);
    // Mapped and on screen (IsViewable); an unmapped window is hidden.
    bool isViewable(unsigned long window);

    // What the window's close button does: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind.
    void requestClose(unsigned long window);

private:
    struct _XDisplay* handle = nullptr;
};

// Sends a key press and release, by its X key name ("Escape"), to the window (xdotool); true when
// the press reached it.
bool sendKey(const std::string& display, unsigned long window, const std::string& key);

// The whole screen as 8-bit RGB, row 0 on top (ImageMagick's import).
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    struct Pixel {
        int r, g, b;
        bool operator==(const Pixel&) const = default;
    };
    Pixel at(int x, int y) const;
};
std::optional<RgbImage> captureScreen(const std::string& display);
