/*
 * Starts a private Xvfb and learns its display number through a pipe. Opens a test-owned Xlib
 * connection to find another process's window by its _NET_WM_PID, read the window's placement and
 * ask it to close. Sends keys through xdotool and captures the screen with ImageMagick's import,
 * parsing the PPM it prints into an RGB image. Failures come back as 0, an empty rect, false or
 * nullopt; only the server's start is a test failure.
 */
#include "xServer.h"

#include "childProcess.h"
#include "waitLimit.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawnp is given the test's own environment, so Xvfb inherits it.
extern char** environ;

XvfbServer::XvfbServer(int width, int height) {
    // Xvfb picks a free display number and writes it to this pipe once it accepts connections.
    // -noreset: a server that resets when its last client leaves turns away one that connects meanwhile.
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe for Xvfb's display number";
        return;
    }
    // The write end's descriptor number goes on Xvfb's command line; the child keeps that
    // descriptor because its file actions close only the read end.
    std::string fd = std::to_string(ready[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // On a failed spawn pid is -1, which skips the read loop below and the destructor's kill.
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end at once, so if Xvfb exits, the read sees end of
    // file instead of waiting out the limit.
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    const std::chrono::milliseconds limit = waitLimit(std::chrono::seconds(30));
    const auto until = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    // Reads one byte at a time until a newline, end of file, a read error or the deadline. Each
    // poll waits only for what is left before the deadline: with a 30 s limit and 12 s gone, the
    // next poll waits at most 18 s.
    while (pid > 0 && !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        ended = left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0 || read(ready[0], &c, 1) != 1 || c == '\n';
        if (!ended) number += c;
    }
    close(ready[0]);
    // Both checks are needed: a newline with no digits before it, or digits cut off by the
    // deadline, give no display.
    if (c == '\n' && !number.empty()) {
        name = ":" + number;
    } else {
        ADD_FAILURE() << "Xvfb (screen " << screen << ") gave no display number: it did not start, ended, or took "
                      << "longer than " << std::chrono::duration<double>(limit).count() << " s";
    }
}

XvfbServer::~XvfbServer() {
    if (pid > 0) {
        // SIGTERM, then waitpid, so the server has ended and been reaped before the object is
        // gone.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string currentDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// A failed XOpenDisplay leaves handle null, which every member checks first.
XConnection::XConnection(const std::string& display) { handle = XOpenDisplay(display.c_str()); }

XConnection::~XConnection() {
    if (handle) XCloseDisplay(handle);
}

namespace {

// Depth first: a window manager, where there is one, puts the client's window inside a frame.
Window findByPid(Display* display, Window window, Atom pidAtom, pid_t pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit CARDINAL; Xlib hands format-32 data back as an array of long, hence the
    // unsigned long read. A window without the property gives no data and is only searched
    // through.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        bool match = format == 32 && count == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        if (match) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount)) {
        // The window itself is checked before its children, and the search stops at the first
        // match in depth-first order.
        for (unsigned int i = 0; i < childCount && !found; ++i) {
            found = findByPid(display, children[i], pidAtom, pid);
        }
        if (children) XFree(children);
    }
    return found;
}

} // namespace

unsigned long XConnection::findWindow(pid_t pid) {
    if (!handle) return 0;
    Atom pidAtom = XInternAtom(handle, "_NET_WM_PID", False);
    return findByPid(handle, DefaultRootWindow(handle), pidAtom, pid);
}

ScreenRect XConnection::screen() {
    if (!handle) return {};
    return geometry(DefaultRootWindow(handle));
}

ScreenRect XConnection::geometry(unsigned long window) {
    XWindowAttributes attributes{};
    if (!handle || !XGetWindowAttributes(handle, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own origin into root coordinates gives the client area's place on
    // the screen, even inside a frame.
    XTranslateCoordinates(handle, window, attributes.root, 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

bool XConnection::isViewable(unsigned long window) {
    XWindowAttributes attributes{};
    if (!handle || !XGetWindowAttributes(handle, window, &attributes)) return false;
    return attributes.map_state == IsViewable;
}

void XConnection::requestClose(unsigned long window) {
    if (!handle) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(handle, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(handle, "WM_DELETE_WINDOW", False));
    // The second word carries a timestamp; CurrentTime stands for now.
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(handle, window, False, NoEventMask, &event);
    // XSync flushes the request and waits for the server, so the message has been sent when the
    // call returns.
    XSync(handle, False);
}

// The press decides: a key that ends the program (Escape) takes its window away before the release,
// so a release that finds no window is no failure.
bool sendKey(const std::string& display, unsigned long window, const std::string& key) {
    const std::string id = std::to_string(window);
    auto press = runProgram({"xdotool", "keydown", "--window", id, key}, {{"DISPLAY", display}});
    if (!press.exited || press.status != 0) {
        std::fprintf(stderr, "xdotool: %s\n", press.err.c_str());
        return false;
    }
    runProgram({"xdotool", "keyup", "--window", id, key}, {{"DISPLAY", display}});
    return true;
}

RgbImage::Pixel RgbImage::at(int x, int y) const {
    // Rows come one after another, three bytes per pixel: in a 64-wide image, (2, 1) starts at
    // byte (1 * 64 + 2) * 3 = 198.
    std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

std::optional<RgbImage> captureScreen(const std::string& display) {
    // Binary PPM: "P6", width, height, maximum value 255, one whitespace, then the RGB bytes.
    auto result = runProgram({"import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"});
    if (!result.exited || result.status != 0) return std::nullopt;
    const std::string& data = result.out;
    RgbImage image;
    int maximum = 0;
    int headerLength = 0;
    // %n stores how many characters the header took, and it does not count toward the 3 that
    // sscanf must return.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &headerLength) != 3 ||
        maximum != 255) {
        return std::nullopt;
    }
    // The pixels start one byte past what sscanf consumed, after the single whitespace.
    std::size_t start = std::size_t(headerLength) + 1;
    std::size_t size = std::size_t(image.width) * std::size_t(image.height) * 3;
    // Output shorter than the header plus width * height * 3 bytes is rejected rather than read
    // past its end.
    if (data.size() < start + size) return std::nullopt;
    image.pixels.assign(data.begin() + long(start), data.begin() + long(start + size));
    return image;
}
