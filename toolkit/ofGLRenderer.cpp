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

ofGLRenderer::ofGLRenderer() = default;

void ofGLRenderer::setup() {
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
    if (styleCount == maxStyleHistory) {
        ofLogWarning("ofGraphics", "ofPushStyle(): maximum number of style pushes (" +
                                       std::to_string(maxStyleHistory) + ") reached, did you forget to pop somewhere?");
        styleOldest = (styleOldest + 1) % maxStyleHistory;
        --styleCount;
    }
    styleHistory[(styleOldest + styleCount) % maxStyleHistory] = currentStyle;
    ++styleCount;
}

void ofGLRenderer::popStyle() {
    if (styleCount == 0) {
        return;
    }
    --styleCount;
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
    if (!isTarget) {
        return;
    }
    glClearColor(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofGLRenderer::pushMatrix() { glPushMatrix(); }

void ofGLRenderer::popMatrix() { glPopMatrix(); }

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

bool ofGLRenderer::pushTarget(bool target) {
    if (targetCount == maxTargets) {
        ofLogError("ofGLRenderer", "too many nested framebuffers, " + std::to_string(maxTargets) + " at most");
        return false;
    }
    targets[targetCount++] = {framebuffer, isTarget, viewport};
    pushStyle();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    isTarget = target;
    return true;
}

void ofGLRenderer::beginRenderTarget(GLuint target, int width, int height) {
    if (!pushTarget(true)) {
        return;
    }
    framebuffer = target;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    setupScreen(width, height, false);
}

void ofGLRenderer::endRenderTarget() {
    if (targetCount == 0) {
        return;
    }
    const TargetState& previous = targets[--targetCount];
    framebuffer = previous.framebuffer;
    isTarget = previous.isTarget;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    setViewport(previous.viewport);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    popStyle();
}

void ofGLRenderer::beginNoTarget() { pushTarget(false); }

GLuint ofGLRenderer::currentRenderTarget() const { return framebuffer; }
