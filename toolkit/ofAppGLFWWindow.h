#pragma once

#include "ofGLRenderer.h"
#include "ofGLWindowSettings.h"
#include "ofFrameTimer.h"

#include <memory>

struct GLFWwindow;
class ofBaseApp;

// The one window of the program and its main loop, on GLFW.
class ofAppGLFWWindow {
public:
    ofAppGLFWWindow() = default;
    ~ofAppGLFWWindow();
    ofAppGLFWWindow(const ofAppGLFWWindow&) = delete;
    ofAppGLFWWindow& operator=(const ofAppGLFWWindow&) = delete;

    // Creates the hidden window with its context current; false (and logged) when it cannot.
    bool setup(const ofGLWindowSettings& settings);

    // Runs the loop until the window is asked to close, then destroys the application.
    void run(std::shared_ptr<ofBaseApp> app);

    void close();

    ofGLRenderer& renderer() { return glRenderer; }
    ofFrameTimer& frameTimer() { return timer; }
    GLFWwindow* getGLFWWindow() const { return window; }

    int getMouseX() const { return mouseX; }
    int getMouseY() const { return mouseY; }
    int getWidth() const { return framebufferWidth; }
    int getHeight() const { return framebufferHeight; }

private:
    static ofAppGLFWWindow* from(GLFWwindow* window);
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onCursor(GLFWwindow* window, double x, double y);
    static void onButton(GLFWwindow* window, int button, int action, int mods);
    static void onScroll(GLFWwindow* window, double x, double y);
    static void onEnter(GLFWwindow* window, int entered);
    static void onFramebufferSize(GLFWwindow* window, int width, int height);
    static void onDrop(GLFWwindow* window, int count, const char** paths);

    void showForFirstFrame();
    void beginFrame();

    GLFWwindow* window = nullptr;
    ofGLWindowSettings settings;
    ofGLRenderer glRenderer;
    ofFrameTimer timer;
    std::shared_ptr<ofBaseApp> app;
    int mouseX = 0;
    int mouseY = 0;
    int pressedButton = -1;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
};
