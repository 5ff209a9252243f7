// The window and the main loop seen from outside: the probe program runs as a child process on a
// private X server, and the test looks at its window through an X connection of its own.

#include "childProcess.h"
#include "xServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// ZELVANE_BIN_DIR comes from the build, so the probe binary is found by an absolute path whatever
// the working directory.
const std::string probePath = std::string(ZELVANE_BIN_DIR) + "/windowProbe";

// The notice the probe prints when it halts at a named stop; the tests answer it with a "go" line
// to let the probe continue.
std::string stoppedAt(const std::string& stop) { return "[notice] probe: stopped at " + stop; }

// Larger than the window the probe asks for, so the window's geometry tells full screen apart from
// windowed.
constexpr int screenWidth = 2560;
constexpr int screenHeight = 1440;
// The colour each frame clears the client area to, compared against pixels in screenshots.
constexpr RgbImage::Pixel background{10, 200, 30};

struct ModeCase {
    const char* name;
    const char* mode;
    bool fullScreen;
};

const ModeCase modes[] = {
    {"Windowed", "window", false},
    {"FullScreen", "fullscreen", true},
};

void PrintTo(const ModeCase& row, std::ostream* os) { *os << row.name; }

std::string modeName(const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

// Lets the stopped probe go on and ends it with Escape.
void endWithEscape(ChildProcess& probe, const std::string& display, unsigned long window) {
    // The probe is let go before the key is sent, so Escape reaches a running main loop.
    probe.writeLine("go");
    bool sent = sendKey(display, window, "Escape");
    // The wait comes before the checks, so a failed send still collects the child, and its output
    // is shown with the failure.
    ChildProcess::Result result = probe.wait();
    EXPECT_TRUE(sent) << "the window was gone before Escape";
    EXPECT_TRUE(result.exited && result.status == 0)
        << "status " << result.status << ", signal " << result.signal << "\n" << result.out << result.err;
}

// Every case runs on a screen larger than the 1920 by 1080 that the program asks for.
class WindowModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    XvfbServer server{screenWidth, screenHeight};
};

TEST_P(WindowModeTest, HiddenUntilTheFirstFrameAndShownOnlyAfterSetup) {
    ASSERT_TRUE(server.running());
    XConnection x(server.display());
    // The stops are listed in the order the probe reaches them, and DISPLAY points the child at
    // the private server.
    ChildProcess probe({probePath, GetParam().mode, "setup", "update1", "draw1"}, {{"DISPLAY", server.display()}});

    ASSERT_TRUE(probe.waitForLine(stoppedAt("setup"))) << probe.err();
    // Finds the window by the probe's process id, through the test's own X connection.
    unsigned long window = x.findWindow(probe.processId());
    ASSERT_NE(window, 0u) << "the window exists before setup";
    EXPECT_FALSE(x.isViewable(window)) << "shown during setup";

    probe.writeLine("go");
    ASSERT_TRUE(probe.waitForLine("[notice] probe: setup done"));
    ASSERT_TRUE(probe.waitForLine(stoppedAt("update1"))) << probe.err();
    // While the probe is held at its first update, the window must still be hidden.
    EXPECT_FALSE(x.isViewable(window)) << "shown before the first update ended";

    probe.writeLine("go");
    ASSERT_TRUE(probe.waitForLine(stoppedAt("draw1"))) << probe.err();
    // By the first draw the window must be shown, so it appears between the first update and the
    // first draw.
    EXPECT_TRUE(x.isViewable(window)) << "not shown in the first frame";

    endWithEscape(probe, server.display(), window);
}

TEST_P(WindowModeTest, ClientAreaAndScreenAfterTheFirstFrames) {
    ASSERT_TRUE(server.running());
    XConnection x(server.display());
    const ScreenRect screen{0, 0, screenWidth, screenHeight};
    // Records the screen size first, so the later comparison can catch a display mode change made
    // by going full screen.
    ASSERT_EQ(x.screen(), screen);
    ChildProcess probe({probePath, GetParam().mode, "draw3"}, {{"DISPLAY", server.display()}});

    ASSERT_TRUE(probe.waitForLine(stoppedAt("draw3"))) << probe.err();
    unsigned long window = x.findWindow(probe.processId());
    ASSERT_NE(window, 0u);
    ScreenRect area = x.geometry(window);
    // Full screen must cover the whole screen; a window must get the 1920 by 1080 client area it
    // asked for, at any position.
    if (GetParam().fullScreen) {
        EXPECT_EQ(area, screen);
    } else {
        EXPECT_EQ(area.width, 1920);
        EXPECT_EQ(area.height, 1080);
    }
    EXPECT_EQ(x.screen(), screen) << "the display mode changed";

    // Each frame clears the whole client area to the background, up to its far corner.
    auto shot = captureScreen(server.display());
    ASSERT_TRUE(shot);
    // The capture covers the whole screen, so the client area's top-left and bottom-right pixels
    // are addressed in screen coordinates.
    EXPECT_EQ(shot->at(area.x, area.y), background);
    EXPECT_EQ(shot->at(area.x + area.width - 1, area.y + area.height - 1), background);

    endWithEscape(probe, server.display(), window);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowModeTest, ::testing::ValuesIn(modes), modeName);

struct EndCase {
    const char* name;
    const char* mode;
    // How a row ends the probe; each function takes all three arguments but uses only the ones it
    // needs.
    std::function<void(XvfbServer&, XConnection&, unsigned long window)> end;
};

void pressEscape(XvfbServer& server, XConnection&, unsigned long window) {
    ASSERT_TRUE(sendKey(server.display(), window, "Escape"));
}

void closeButton(XvfbServer&, XConnection& x, unsigned long window) { x.requestClose(window); }

const EndCase ends[] = {
    {"EscapeInAWindow", "window", pressEscape},
    {"CloseButtonOfAWindow", "window", closeButton},
    {"EscapeInFullScreen", "fullscreen", pressEscape},
    {"CloseButtonInFullScreen", "fullscreen", closeButton},
};

void PrintTo(const EndCase& row, std::ostream* os) { *os << row.name; }

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, EndsWithStatusZeroAndTheApplicationDestroyedOnce) {
    // Here the screen is exactly the window's size.
    XvfbServer server(1920, 1080);
    ASSERT_TRUE(server.running());
    XConnection x(server.display());
    ChildProcess probe({probePath, GetParam().mode, "draw2"}, {{"DISPLAY", server.display()}});
    ASSERT_TRUE(probe.waitForLine(stoppedAt("draw2"))) << probe.err();
    unsigned long window = x.findWindow(probe.processId());
    ASSERT_NE(window, 0u);

    // The ending is sent while the probe is stopped at its second draw; the "go" after it lets the
    // loop see the event.
    GetParam().end(server, x, window);
    probe.writeLine("go");
    ChildProcess::Result result = probe.wait();

    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    // Exactly one "destroyed" line, placed before the "run returned 0" line, shows the application
    // is torn down once and within the run call.
    EXPECT_EQ(countLines(result.out, "[notice] probe: destroyed"), 1) << result.out;
    std::size_t destroyed = result.out.find("[notice] probe: destroyed");
    std::size_t returned = result.out.find("[notice] probe: run returned 0");
    ASSERT_NE(returned, std::string::npos) << result.out;
    EXPECT_LT(destroyed, returned) << "the application outlived the run call";
    // Standard error must stay empty for every way of ending, without even a warning.
    EXPECT_EQ(result.err, "");
}

std::string endName(const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Ways, EndTest, ::testing::ValuesIn(ends), endName);

struct FailureCase {
    const char* name;
    const char* mode;
    bool privateServer;  // else DISPLAY is as the row gives it
    std::optional<std::string> display;
    const char* message;
};

const FailureCase failures[] = {
    {"NoDisplayVariable", "window", false, std::nullopt, "couldn't init GLFW"},
    {"DisplayWithoutServer", "window", false, ":65000", "couldn't init GLFW"},
    {"NoSuchOpenGLVersion", "gl9", true, std::nullopt, "couldn't create GLFW window"},
};

void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }

class WindowFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Without a window nothing can run: the toolkit says why and the program ends with status 1,
// before the application exists.
TEST_P(WindowFailureTest, LogsTheReasonAndExitsInOrder) {
    const FailureCase& row = GetParam();
    std::optional<XvfbServer> server;
    // DISPLAY comes from the row unless a private server is started, in which case it is that
    // server's display.
    std::optional<std::string> display = row.display;
    if (row.privateServer) {
        server.emplace(1920, 1080);
        ASSERT_TRUE(server->running());
        display = server->display();
    }
    // WAYLAND_DISPLAY is given no value in every row.
    ChildProcess::Result result = runProgram({probePath, row.mode}, {{"DISPLAY", display}, {"WAYLAND_DISPLAY", {}}});

    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(countLines(result.err, std::string("[error] ofAppGLFWWindow: ") + row.message), 1) << result.err;
    // The probe prints its notices on standard output, so an empty output shows the failure came
    // before any of them.
    EXPECT_EQ(result.out, "");
}

std::string failureName(const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Causes, WindowFailureTest, ::testing::ValuesIn(failures), failureName);

} // namespace
