#include "glContext.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"

#include <array>

void GLContextTest::SetUpTestSuite() {
    if (!ofGetGLRenderer()) {
        ofSetupOpenGL(windowWidth, windowHeight, OF_WINDOW);
    }
}

void GLContextTest::SetUp() {
    ASSERT_NE(ofGetGLRenderer(), nullptr);
    ofGLRenderer& renderer = *ofGetGLRenderer();
    while (renderer.getStyleDepth() > 0) renderer.popStyle();
    renderer.setStyle(ofStyle{});
    renderer.setUsingArbTex(true);
    renderer.setupScreen(windowWidth, windowHeight, true);
}

GLPixel readPixelTopDown(int x, int y, int height) {
    std::array<unsigned char, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
