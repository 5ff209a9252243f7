// The main loop run in this process, on the test's display, with an application that records
// what it sees in each handler.

#include "glContext.h"

#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Window size in pixels; draw passes the height to readPixelTopDown so that its y counts down from
// the top edge.
constexpr int width = 40;
constexpr int height = 30;
// blue is the background that setup asks for and red is the point that each draw adds; both are
// compared to whole pixels read back.
constexpr GLPixel blue{0, 0, 255, 255};
constexpr GLPixel red{255, 0, 0, 255};

// Global rather than a member so that the destructor can still append after ofRunApp deletes the
// application; the first test clears it before running.
std::vector<std::string> events;

bool windowVisible() { return glfwGetWindowAttrib(ofGetWindowPtr()->getGLFWWindow(), GLFW_VISIBLE) != 0; }

// What one frame's handlers observed: update appends a new entry and draw fills in the rest of
// that same entry.
struct FrameSeen {
    bool visibleInUpdate = false;
    bool visibleInDraw = false;
    std::array<GLint, 4> viewport{};
    GLPixel marked{};    // where the previous frame drew its point
    GLPixel corner{};    // bottom-right pixel of the window
    // Depth at pixel (0, 0), read at the start of draw; 1.0 shows that the frame's own clear
    // replaced the 0.25 left behind by update.
    float depth = 0;
    // Pixel (3, 5) read right after the point is drawn, proving that y-down coordinates reach the
    // expected pixel.
    GLPixel drawnPoint{};
};

class RecordingApp : public ofBaseApp {
public:
    explicit RecordingApp(std::vector<FrameSeen>& frames) : frames(frames) {}
    ~RecordingApp() override { events.push_back("destroyed"); }

    void setup() override {
        events.push_back("setup");
        visibleInSetup = windowVisible();
        ofBackground(0, 0, 255, 255);
    }
    void update() override {
        frames.emplace_back();
        events.push_back("update" + std::to_string(frames.size()));
        frames.back().visibleInUpdate = windowVisible();
        // Depth left behind that the frame's clear must remove.
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Restores the clear value so that the loop's next depth clear writes 1, the value each
        // frame expects to read in draw.
        glClearDepth(1);
        // Requested in the third update, yet the expected events still include draw3 before exit,
        // so the loop finishes the frame that is under way.
        if (frames.size() == 3) glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);
    }
    void draw() override {
        events.push_back("draw" + std::to_string(frames.size()));
        FrameSeen& seen = frames.back();
        seen.visibleInDraw = windowVisible();
        glGetIntegerv(GL_VIEWPORT, seen.viewport.data());
        // Read before this frame draws anything, so it shows whether this frame's clear removed
        // the point drawn by the previous frame.
        seen.marked = readPixelTopDown(3, 5, height);
        seen.corner = readPixelTopDown(width - 1, height - 1, height);
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &seen.depth);
        // A point at window pixel (3, 5): x across, y down from the top-left corner.
        ofSetColor(255, 0, 0);
        glBegin(GL_POINTS);
        // The half-pixel offsets put the vertex at the centre of pixel (3, 5), so rasterisation
        // lights exactly that pixel.
        glVertex2f(3.5f, 5.5f);
        glEnd();
        seen.drawnPoint = readPixelTopDown(3, 5, height);
    }
    void exit() override { events.push_back("exit"); }

    // Public so that the subclass in the visibility test can copy it out in its destructor.
    bool visibleInSetup = true;

private:
    // A reference to the test's vector, which outlives the application that ofRunApp deletes.
    std::vector<FrameSeen>& frames;
};

TEST(MainLoop, RunsSetupOnceThenFramesInOrderAndDestroysTheApplicationOnce) {
    ofSetupOpenGL(width, height, OF_WINDOW);
    std::vector<FrameSeen> frames;
    events.clear();
    // The run call owns and deletes the application; what it saw stays in `frames` and `events`.
    int status = ofRunApp(new RecordingApp(frames));

    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"setup", "update1", "draw1", "update2", "draw2", "update3", "draw3",
                                                "exit", "destroyed"}));
    // ofRunApp must also tear down the window before it returns.
    EXPECT_EQ(ofGetWindowPtr(), nullptr) << "the window outlived the run call";
}

TEST(MainLoop, HiddenThroughSetupAndTheFirstUpdateShownFromTheFirstDraw) {
    ofSetupOpenGL(width, height, OF_WINDOW);
    std::vector<FrameSeen> frames;
    bool visibleInSetup = true;
    // The application is deleted inside ofRunApp, so this subclass copies what setup saw into the
    // test's variable from its destructor.
    struct App : RecordingApp {
        App(std::vector<FrameSeen>& f, bool& visible) : RecordingApp(f), visible(visible) {}
        ~App() override { visible = visibleInSetup; }
        bool& visible;
    };
    ofRunApp(new App(frames, visibleInSetup));

    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(visibleInSetup);
    EXPECT_FALSE(frames[0].visibleInUpdate);
    EXPECT_TRUE(frames[0].visibleInDraw);
    // The third update still sees the window visible, so it stays shown once the first draw has
    // shown it.
    EXPECT_TRUE(frames[2].visibleInUpdate);
}

TEST(MainLoop, EachFrameBeginsOverTheWholeWindowClearedToTheBackgroundWithYDown) {
    ofSetupOpenGL(width, height, OF_WINDOW);
    std::vector<FrameSeen> frames;
    ofRunApp(new RecordingApp(frames));

    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        // Every frame starts with a viewport covering the whole 40 by 30 window at the origin.
        EXPECT_EQ(frames[i].viewport, (std::array<GLint, 4>{0, 0, width, height}));
        EXPECT_EQ(frames[i].marked, blue) << "the previous frame's point was not cleared";
        EXPECT_EQ(frames[i].corner, blue);
        EXPECT_EQ(frames[i].depth, 1.0f);
        EXPECT_EQ(frames[i].drawnPoint, red);
    }
}

} // namespace
