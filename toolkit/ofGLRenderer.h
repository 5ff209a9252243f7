#pragma once

#include "ofColor.h"
#include "ofRectangle.h"
#include "ofStyle.h"

#include <array>
#include <cstddef>

// The fixed-function renderer: the current style and its stack, the background colour, the texture
// mode, and the render-target stack that framebuffers push and pop. It mirrors the GL state it sets,
// so nothing is queried back from GL while drawing.
class ofGLRenderer {
public:
    static constexpr std::size_t maxStyleHistory = 32;

    ofGLRenderer();

    // Puts the renderer's state into the current GL context.
    void setup();

    const ofStyle& getStyle() const { return currentStyle; }
    void setStyle(const ofStyle& style);
    void pushStyle();
    void popStyle();
    std::size_t getStyleDepth() const { return styleCount; }

    void setColor(const ofColor& color);
    void setBlendMode(ofBlendMode mode);

    void setBackgroundColor(const ofColor& color) { background = color; }
    const ofColor& getBackgroundColor() const { return background; }

    void clear(float r, float g, float b, float a);

    void pushMatrix();
    void popMatrix();

    void setUsingArbTex(bool use) { usingArbTex = use; }
    bool getUsingArbTex() const { return usingArbTex; }

    // Viewport over a target of width x height, with one unit a pixel on the plane z = 0.
    // Window targets have the origin at the top-left corner and y down; framebuffers have row 0
    // (the smallest gl_FragCoord.y) at y = 0, so that a framebuffer drawn at (0, 0) shows row 0 on top.
    void setupScreen(int width, int height, bool yDown);

    // Framebuffer nesting: begin binds and saves what end restores.
    void beginRenderTarget(GLuint framebuffer, int width, int height);
    // A begin that makes nothing the target, for a framebuffer without storage: it saves what a begin
    // saves, leaves the bound framebuffer and the screen set-up as they are, and clears reach nothing
    // until its end.
    void beginNoTarget();
    void endRenderTarget();
    // The framebuffer bound in GL; under beginNoTarget, the one that was current before it.
    GLuint currentRenderTarget() const;

    const ofRectangle& getViewport() const { return viewport; }
    void setViewport(const ofRectangle& rect);

private:
    struct TargetState {
        GLuint framebuffer = 0;
        bool isTarget = true;
        ofRectangle viewport;
    };

    bool pushTarget(bool target);

    ofStyle currentStyle;
    std::array<ofStyle, maxStyleHistory> styleHistory{};
    std::size_t styleCount = 0;
    std::size_t styleOldest = 0;

    ofColor background{0, 0, 0, 255};
    bool usingArbTex = true;

    ofRectangle viewport;
    GLuint framebuffer = 0;
    bool isTarget = true;
    static constexpr std::size_t maxTargets = 16;
    std::array<TargetState, maxTargets> targets{};
    std::size_t targetCount = 0;
};
