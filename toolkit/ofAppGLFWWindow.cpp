/*
 * Owns the GLFW window and its context, and drives the application. setup creates the window
 * hidden, loads GL entry points through GLEW, and points GLFW's callbacks at this object through
 * the window's user pointer. run then calls update, the frame timer's wait and draw once a frame,
 * and shows the window after the first update. The static callbacks find the object with from and
 * forward only while run holds an application; otherwise they just record mouse position, button
 * and framebuffer size. close destroys the window and ends GLFW at most once.
 */
#include "ofAppGLFWWindow.h"

#include "ofBaseApp.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>

#include <string>

#ifdef ZELVANE_SANITIZE
#include <dlfcn.h>
#include <link.h>

#include <string_view>
#include <vector>
#endif

namespace {

const char* const module = "ofAppGLFWWindow";

void logGLFWError(int code, const char* description) {
    // A null description is logged as empty.
    ofLogError(module, "GLFW error " + std::to_string(code) + ": " + (description ? description : ""));
}

#ifdef ZELVANE_SANITIZE
// Sanitizer builds keep the GL driver and every library it brought in mapped until the process
// ends. The window's close unloads them, and the leak check at exit would then neither name the
// driver's frames nor suppress its own leaks.
void keepGLDriverLoaded() {
    std::vector<std::string> libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            // The main program's own entry has an empty name and is skipped.
            if (!name.empty()) static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &libraries);
    // RTLD_NOLOAD maps nothing new; RTLD_NODELETE keeps each already loaded object mapped through
    // later dlclose calls.
    for (const std::string& library : libraries) dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

} // namespace

ofAppGLFWWindow::~ofAppGLFWWindow() { close(); }

bool ofAppGLFWWindow::setup(const ofGLWindowSettings& windowSettings) {
    settings = windowSettings;
    // Set before glfwInit so that a failing init is logged too.
    glfwSetErrorCallback(logGLFWError);
    if (!glfwInit()) {
        ofLogError(module, "couldn't init GLFW");
        return false;
    }
    glfwDefaultWindowHints();
    // Stays hidden until showForFirstFrame.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, settings.glVersionMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, settings.glVersionMinor);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (!window) {
        ofLogError(module, "couldn't create GLFW window");
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(window);
    // Makes GLEW look up every entry point, not only those the extension list names.
    glewExperimental = GL_TRUE;
    GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK) {
        ofLogError(module, std::string("couldn't init GLEW: ") +
                               reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
        glfwDestroyWindow(window);
        // Cleared so that close and the destructor neither destroy it nor end GLFW a second time.
        window = nullptr;
        glfwTerminate();
        return false;
    }
#ifdef ZELVANE_SANITIZE
    keepGLDriverLoaded();
#endif
    // GLEW may leave an error behind while it probes entry points.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Set before any callback so that from finds this object in each of them.
    glfwSetWindowUserPointer(window, this);
    glfwSetKeyCallback(window, onKey);
    glfwSetCursorPosCallback(window, onCursor);
    glfwSetMouseButtonCallback(window, onButton);
    glfwSetScrollCallback(window, onScroll);
    glfwSetCursorEnterCallback(window, onEnter);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetDropCallback(window, onDrop);
    // In pixels, which can differ from the window's size in screen coordinates; the renderer is
    // set up with it.
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    // No wait for the display's refresh; timer.waitNext paces frames.
    glfwSwapInterval(0);
    glRenderer.setup();
    glRenderer.setupScreen(framebufferWidth, framebufferHeight, true);
    return true;
}

void ofAppGLFWWindow::close() {
    if (window) {
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
    }
}

void ofAppGLFWWindow::run(std::shared_ptr<ofBaseApp> application) {
    app = std::move(application);
    // Current before setup and each update, so the application's GL calls go to this context.
    glfwMakeContextCurrent(window);
    app->setup();
    bool firstFrame = true;
    while (!glfwWindowShouldClose(window)) {
        glfwMakeContextCurrent(window);
        app->update();
        if (firstFrame) {
            // After setup and the first update, before the first draw.
            showForFirstFrame();
            firstFrame = false;
        }
        beginFrame();
        app->draw();
        timer.waitNext();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    app->exit();
    // Current again so that GL objects freed as the application is destroyed belong to this
    // context.
    glfwMakeContextCurrent(window);
    app.reset();
}

void ofAppGLFWWindow::showForFirstFrame() {
    glfwShowWindow(window);
    if (settings.windowMode != OF_FULLSCREEN) {
        return;
    }
    // Borderless and on top, over the whole monitor at its current resolution: the display mode stays.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        return;
    }
    int x = 0;
    int y = 0;
    glfwGetMonitorPos(monitor, &x, &y);
    glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_FALSE);
    glfwSetWindowAttrib(window, GLFW_FLOATING, GLFW_TRUE);
    // A null monitor keeps it a window, moved and sized over the monitor, so the video mode is not
    // changed.
    glfwSetWindowMonitor(window, nullptr, x, y, mode->width, mode->height, GLFW_DONT_CARE);
    // Read again so the next beginFrame uses the new size.
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
}

void ofAppGLFWWindow::beginFrame() {
    // Each frame uses the size last recorded, so a resize takes effect on the next frame.
    glRenderer.setupScreen(framebufferWidth, framebufferHeight, true);
    const ofColor& background = glRenderer.getBackgroundColor();
    glRenderer.clear(background.r, background.g, background.b, background.a);
}

ofAppGLFWWindow* ofAppGLFWWindow::from(GLFWwindow* window) {
    return static_cast<ofAppGLFWWindow*>(glfwGetWindowUserPointer(window));
}

void ofAppGLFWWindow::onKey(GLFWwindow* window, int key, int, int action, int) {
    ofAppGLFWWindow* self = from(window);
    // Checked before the application, so Escape closes the window even with no application.
    if (action == GLFW_PRESS && key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    if (!self->app) {
        return;
    }
    // Repeats count as presses, so a held key calls keyPressed again on each repeat.
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        self->app->keyPressed(key);
    } else if (action == GLFW_RELEASE) {
        self->app->keyReleased(key);
    }
}

void ofAppGLFWWindow::onCursor(GLFWwindow* window, double x, double y) {
    ofAppGLFWWindow* self = from(window);
    // Truncated toward zero: 12.7 becomes 12.
    self->mouseX = int(x);
    self->mouseY = int(y);
    if (!self->app) {
        return;
    }
    // A button counts as held from its press until the next release of any button.
    if (self->pressedButton >= 0) {
        self->app->mouseDragged(self->mouseX, self->mouseY, self->pressedButton);
    } else {
        self->app->mouseMoved(self->mouseX, self->mouseY);
    }
}

void ofAppGLFWWindow::onButton(GLFWwindow* window, int button, int action, int) {
    ofAppGLFWWindow* self = from(window);
    if (action == GLFW_PRESS) {
        self->pressedButton = button;
        if (self->app) self->app->mousePressed(self->mouseX, self->mouseY, button);
    } else {
        // Any action other than a press is treated as a release. With left and then right pressed,
        // releasing right sets -1, and later moves arrive as mouseMoved.
        self->pressedButton = -1;
        if (self->app) self->app->mouseReleased(self->mouseX, self->mouseY, button);
    }
}

void ofAppGLFWWindow::onScroll(GLFWwindow* window, double x, double y) {
    ofAppGLFWWindow* self = from(window);
    if (self->app) self->app->mouseScrolled(self->mouseX, self->mouseY, float(x), float(y));
}

void ofAppGLFWWindow::onEnter(GLFWwindow* window, int entered) {
    ofAppGLFWWindow* self = from(window);
    if (!self->app) return;
    if (entered) {
        self->app->mouseEntered(self->mouseX, self->mouseY);
    } else {
        self->app->mouseExited(self->mouseX, self->mouseY);
    }
}

void ofAppGLFWWindow::onFramebufferSize(GLFWwindow* window, int width, int height) {
    ofAppGLFWWindow* self = from(window);
    self->framebufferWidth = width;
    self->framebufferHeight = height;
    // Sizes are in framebuffer pixels.
    if (self->app) self->app->windowResized(width, height);
}

void ofAppGLFWWindow::onDrop(GLFWwindow* window, int count, const char** paths) {
    ofAppGLFWWindow* self = from(window);
    if (!self->app) return;
    for (int i = 0; i < count; ++i) {
        // One dragEvent per dropped path, in GLFW's order.
        self->app->dragEvent(paths[i]);
    }
}
