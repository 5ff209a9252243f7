#pragma once

// The program's frame, twice: the real one (ofApp::update and ofApp::draw, with the window's
// clear between them as the main loop does it) and a bare one that issues the same twelve renders
// and the same window draw in raw GL on the same framebuffers and programs, with the uniform
// locations looked up once.

#include "ofApp.h"
#include "ofAppGLFWWindow.h"
#include "ofAppRunner.h"
#include "ofGLRenderer.h"

#include <GLFW/glfw3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>

// Reads a pass's protected parts: the bare loop takes its GL handles from them.
struct PassPeek : ofxFXObject {
    static const ofShader& shaderOf(const ofxFXObject& pass) { return pass.*(&PassPeek::shader); }
    static const ofxSwapBuffer& pairOf(const ofxFXObject& pass) { return pass.*(&PassPeek::pingPong); }
    static int widthOf(const ofxFXObject& pass) { return pass.*(&PassPeek::width); }
    static int heightOf(const ofxFXObject& pass) { return pass.*(&PassPeek::height); }
};

// The real program, with its passes open to the benchmark.
class BenchApp : public ofApp {
public:
    // Every pass allocated again at that size, as setup allocates them.
    void reallocate(int w, int h) {
        width = w;
        height = h;
        allocatePasses();
    }
    std::array<const ofxFXObject*, 6> chain() const {
        return {&turingPatternA, &turingPatternB, &turingPatternC, &turingPatternD, &turingPattern, &frontSide};
    }
    int passWidth() const { return width; }
    int passHeight() const { return height; }

    // One frame as the main loop runs it, without the frame timer and the buffer swap.
    void frameWithoutSwap() {
        update();
        windowClear();
        draw();
    }
    static void windowClear() {
        ofGLRenderer* renderer = ofGetGLRenderer();
        ofAppGLFWWindow* window = ofGetWindowPtr();
        renderer->setupScreen(window->getWidth(), window->getHeight(), true);
        const ofColor& background = renderer->getBackgroundColor();
        renderer->clear(background.r, background.g, background.b, background.a);
    }
};

class BareSchedule {
public:
    struct Pass {
        GLuint framebuffers[2] = {0, 0};
        GLuint textures[2] = {0, 0};
        GLuint program = 0;
        GLint time = -1;
        GLint resolution = -1;
        uint32_t swaps = 0;
        // The pair's rule: after a swap the destination is the framebuffer of the counter's parity.
        GLuint destination() const { return framebuffers[swaps & 1u]; }
        GLuint texture() const { return textures[swaps & 1u]; }
    };

    // Handles and locations, read once.
    void attach(const BenchApp& app) {
        width = app.passWidth();
        height = app.passHeight();
        auto chain = app.chain();
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const ofxSwapBuffer& pair = PassPeek::pairOf(*chain[i]);
            Pass& pass = passes[i];
            for (int b = 0; b < 2; ++b) {
                pass.framebuffers[b] = pair.buffers[b].getId();
                pass.textures[b] = pair.buffers[b].getTexture().getTextureData().textureID;
            }
            pass.program = PassPeek::shaderOf(*chain[i]).getProgram();
            pass.time = glGetUniformLocation(pass.program, "time");
            pass.resolution = glGetUniformLocation(pass.program, "resolution");
            pass.swaps = uint32_t(pair.swapCount);
        }
        ofAppGLFWWindow* window = ofGetWindowPtr();
        windowWidth = window->getWidth();
        windowHeight = window->getHeight();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
    }

    // Identity matrices: the quads are given in clip coordinates.
    void beginFrame() const {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, width, height);
    }

    void render(std::size_t i, int iteration, float time) {
        Pass& pass = passes[i];
        glBindFramebuffer(GL_FRAMEBUFFER, pass.destination());
        glUseProgram(pass.program);
        if (i > 0) {
            glBindTexture(GL_TEXTURE_2D, passes[i - 1].texture());
        }
        if (iteration == 1) {
            if (pass.time >= 0) glUniform1f(pass.time, time);
            if (pass.resolution >= 0) glUniform2f(pass.resolution, float(width), float(height));
        }
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
        ++pass.swaps;
    }

    void update(float time) {
        beginFrame();
        for (int iteration = 0; iteration < 2; ++iteration) {
            for (std::size_t i = 0; i < passes.size(); ++i) {
                render(i, iteration, time);
            }
        }
        for (Pass& pass : passes) {
            ++pass.swaps;
        }
        // Back to the window, as the real update leaves it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glUseProgram(0);
        if (width != windowWidth || height != windowHeight) glViewport(0, 0, windowWidth, windowHeight);
    }

    // The window is the target here: update ends on it.
    void windowClear() const { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

    // The last pass over the window's top-left corner, its row 0 on top, alpha-blended.
    void draw() const {
        float right = -1.f + 2.f * float(width) / float(windowWidth);
        float bottom = 1.f - 2.f * float(height) / float(windowHeight);
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, passes.back().texture());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-1, 1, 0);
        glTexCoord2f(1, 0);
        glVertex3f(right, 1, 0);
        glTexCoord2f(1, 1);
        glVertex3f(right, bottom, 0);
        glTexCoord2f(0, 1);
        glVertex3f(-1, bottom, 0);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }

    void frameWithoutSwap(float time) {
        update(time);
        windowClear();
        draw();
    }

    std::array<Pass, 6> passes{};
    int width = 0;
    int height = 0;
    int windowWidth = 0;
    int windowHeight = 0;
};

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline void swapWindow() { glfwSwapBuffers(ofGetWindowPtr()->getGLFWWindow()); }
