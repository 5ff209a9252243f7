#pragma once

#include "ofColor.h"
#include "ofRectangle.h"
#include "ofStyle.h"

#include <array>
#include <cstddef>
#include <vector>

// The fixed-function renderer: the current style and its stack, the background colour, the texture
// mode, and the render-target stack that framebuffers push and pop. It mirrors the GL state it sets,
// so nothing is queried back from GL while drawing, but for a matrix saved deeper than GL's own stack.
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

    // Save and restore the current matrix, counted on the modelview stack: the mode that the renderer
    // leaves current.
    void pushMatrix();
    void popMatrix();

    void setUsingArbTex(bool use) { usingArbTex = use; }
    bool getUsingArbTex() const { return usingArbTex; }

    // Viewport over a target of width x height, with one unit a pixel on the plane z = 0.
    // Window targets have the origin at the top-left corner and y down; framebuffers have row 0
    // (the smallest gl_FragCoord.y) at y = 0, so that a framebuffer drawn at (0, 0) shows row 0 on top.
    void setupScreen(int width, int height, bool yDown);

    // Framebuffer nesting: begin binds and saves what end restores. The nesting has no depth limit;
    // begins that go on without their ends meet only the style stack's warning.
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
    // One matrix saved by a push: on GL's own stack while it has room, otherwise here.
    struct SavedMatrix {
        bool onGLStack = true;
        std::array<GLfloat, 16> values{};
    };

    // GL's matrix stacks are shallow (the projection stack may hold as few as 2); the depth counts the
    // renderer's own pushes, the only ones held across its calls.
    struct MatrixStack {
        GLenum matrix;
        GLint depth = 1;
        GLint maxDepth;
    };

    struct TargetState {
        GLuint framebuffer = 0;
        bool isTarget = true;
        ofRectangle viewport;
        SavedMatrix projection;
        SavedMatrix modelview;
    };

    // Both expect the stack's matrix mode to be current.
    static SavedMatrix saveMatrix(MatrixStack& stack);
    static void restoreMatrix(MatrixStack& stack, const SavedMatrix& saved);
    void pushTarget(bool target);

    ofStyle currentStyle;
    std::array<ofStyle, maxStyleHistory> styleHistory{};
    std::size_t styleCount = 0;
    std::size_t styleOldest = 0;

    ofColor background{0, 0, 0, 255};
    bool usingArbTex = true;

    // The smallest depths GL allows, until setup asks the driver.
    MatrixStack projectionStack{GL_PROJECTION_MATRIX, 1, 2};
    MatrixStack modelviewStack{GL_MODELVIEW_MATRIX, 1, 32};
    std::vector<SavedMatrix> pushedMatrices;

    ofRectangle viewport;
    GLuint framebuffer = 0;
    bool isTarget = true;
    std::vector<TargetState> targets;
};
