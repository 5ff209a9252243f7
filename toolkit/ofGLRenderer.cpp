/*
 * Drives fixed-function GL state through a mirror: colour, blend mode and viewport are sent only
 * when they change, styles are saved in a fixed ring, and matrices go on GL's stacks while those
 * have room and are copied out otherwise. Framebuffer nesting combines these: pushTarget saves the
 * framebuffer, the target flag, the viewport, a style and both matrices, and endRenderTarget
 * restores them in reverse order. GL state of these kinds that is changed outside the renderer
 * falls out of step with the mirror, and setup has to run in the context before drawing.
 */
#include "ofGLRenderer.h"

#include "ofLog.h"

namespace {

void sendColor(const ofColor& color) {
    glColor4f(color.r / 255.f, color.g / 255.f, color.b / 255.f, color.a / 255.f);
}

void sendBlendMode(ofBlendMode mode) {
    if (mode == OF_BLENDMODE_ALPHA) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

} // namespace

// Room for the nesting of normal use, so that only a run of unbalanced begins allocates.
ofGLRenderer::ofGLRenderer() {
    targets.reserve(maxStyleHistory);
    pushedMatrices.reserve(maxStyleHistory);
}

void ofGLRenderer::setup() {
    // Replaces the assumed minimum depths with the driver's, then sends the mirrored colour and
    // blend mode so that GL matches the mirror from the start.
    glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &projectionStack.maxDepth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &modelviewStack.maxDepth);
    glDisable(GL_DEPTH_TEST);
    sendColor(currentStyle.color);
    sendBlendMode(currentStyle.blendingMode);
}

// The style, like the viewport, goes to GL only where it differs from the mirror, which holds what GL has.
void ofGLRenderer::setStyle(const ofStyle& style) {
    if (style.color != currentStyle.color) {
        sendColor(style.color);
    }
    if (style.blendingMode != currentStyle.blendingMode) {
        sendBlendMode(style.blendingMode);
    }
    currentStyle = style;
}

void ofGLRenderer::pushStyle() {
    // The history is a ring of maxStyleHistory slots; when it is full, the oldest saved style is
    // dropped with a warning so the push still succeeds. After 33 pushes without a pop, the first
    // is lost and 32 remain.
    if (styleCount == maxStyleHistory) {
        ofLogWarning("ofGraphics", "ofPushStyle(): maximum number of style pushes (" +
                                       std::to_string(maxStyleHistory) + ") reached, did you forget to pop somewhere?");
        styleOldest = (styleOldest + 1) % maxStyleHistory;
        --styleCount;
    }
    // The slot after the newest saved style, counted from the oldest modulo the ring size.
    styleHistory[(styleOldest + styleCount) % maxStyleHistory] = currentStyle;
    ++styleCount;
}

void ofGLRenderer::popStyle() {
    // A pop with nothing saved leaves the current style as it is.
    if (styleCount == 0) {
        return;
    }
    --styleCount;
    // Goes through setStyle, so only the parts that differ reach GL.
    setStyle(styleHistory[(styleOldest + styleCount) % maxStyleHistory]);
}

void ofGLRenderer::setColor(const ofColor& color) {
    if (color != currentStyle.color) {
        sendColor(color);
    }
    currentStyle.color = color;
}

void ofGLRenderer::setBlendMode(ofBlendMode mode) {
    ofStyle style = currentStyle;
    style.blendingMode = mode;
    setStyle(style);
}

void ofGLRenderer::clear(float r, float g, float b, float a) {
    // Under beginNoTarget nothing is cleared, so the framebuffer that stayed bound keeps its
    // contents.
    if (!isTarget) {
        return;
    }
    glClearColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

ofGLRenderer::SavedMatrix ofGLRenderer::saveMatrix(MatrixStack& stack) {
    SavedMatrix saved;
    // GL's stack is used while the counted depth is below its limit; beyond that, the current
    // matrix is read back from GL into the saved copy.
    if (stack.depth < stack.maxDepth) {
        glPushMatrix();
        ++stack.depth;
    } else {
        saved.onGLStack = false;
        glGetFloatv(stack.matrix, saved.values.data());
    }
    return saved;
}

void ofGLRenderer::restoreMatrix(MatrixStack& stack, const SavedMatrix& saved) {
    // Each saved matrix is restored the way it was saved, so restores must come in the reverse
    // order of saves for the GL pops to match.
    if (saved.onGLStack) {
        glPopMatrix();
        --stack.depth;
    } else {
        glLoadMatrixf(saved.values.data());
    }
}

void ofGLRenderer::pushMatrix() { pushedMatrices.push_back(saveMatrix(modelviewStack)); }

void ofGLRenderer::popMatrix() {
    // A pop with no push of ours pops GL's stack, as glPopMatrix would.
    if (pushedMatrices.empty()) {
        glPopMatrix();
        return;
    }
    restoreMatrix(modelviewStack, pushedMatrices.back());
    pushedMatrices.pop_back();
}

void ofGLRenderer::setViewport(const ofRectangle& rect) {
    if (rect != viewport) {
        glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    viewport = rect;
}

void ofGLRenderer::setupScreen(int width, int height, bool yDown) {
    setViewport({0, 0, width, height});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (yDown) {
        glOrtho(0, width, height, 0, -1, 1);
    } else {
        glOrtho(0, width, 0, height, -1, 1);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ofGLRenderer::pushTarget(bool target) {
    // The projection matrix is saved while GL_PROJECTION is current and the modelview one after
    // switching back, which leaves GL_MODELVIEW current as pushMatrix expects.
    TargetState saved{framebuffer, isTarget, viewport, {}, {}};
    pushStyle();
    glMatrixMode(GL_PROJECTION);
    saved.projection = saveMatrix(projectionStack);
    glMatrixMode(GL_MODELVIEW);
    saved.modelview = saveMatrix(modelviewStack);
    targets.push_back(saved);
    // Set only after the old flag has gone into the saved state.
    isTarget = target;
}

void ofGLRenderer::beginRenderTarget(GLuint target, int width, int height) {
    pushTarget(true);
    framebuffer = target;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    setupScreen(width, height, false);
}

void ofGLRenderer::beginNoTarget() { pushTarget(false); }

void ofGLRenderer::endRenderTarget() {
    if (targets.empty()) {
        return;
    }
    // Copied before the pop, since the vector entry is gone afterwards; state comes back in the
    // reverse of pushTarget's order, with the style last.
    const TargetState previous = targets.back();
    targets.pop_back();
    framebuffer = previous.framebuffer;
    isTarget = previous.isTarget;
    // Rebinding the saved framebuffer also covers beginNoTarget, whose begin never changed the
    // binding.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    setViewport(previous.viewport);
    glMatrixMode(GL_PROJECTION);
    restoreMatrix(projectionStack, previous.projection);
    glMatrixMode(GL_MODELVIEW);
    restoreMatrix(modelviewStack, previous.modelview);
    popStyle();
}

GLuint ofGLRenderer::currentRenderTarget() const { return framebuffer; }
