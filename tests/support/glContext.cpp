#include "glContext.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <string_view>

namespace {

// The window closes in a static destructor, which unloads the GL driver before the leak check at
// exit runs; what the driver still holds would then show as leaked. Keeping the driver mapped
// keeps its memory reachable.
void keepDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("libgallium") != std::string_view::npos) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

} // namespace

void openGLContext(int width, int height) {
    if (!ofGetGLRenderer()) {
        ofSetupOpenGL(width, height, OF_WINDOW);
        keepDriverLoaded();
    }
}

void usePassDrawingState() {
    ofDisableArbTex();
    ofDisableBlendMode();
    ofSetColor(255);
}

void GLContextTest::SetUpTestSuite() { openGLContext(windowWidth, windowHeight); }

void GLContextTest::SetUp() {
    ASSERT_NE(ofGetGLRenderer(), nullptr);
    ofGLRenderer& renderer = *ofGetGLRenderer();
    while (renderer.getStyleDepth() > 0) renderer.popStyle();
    renderer.setStyle(ofStyle{});
    renderer.setUsingArbTex(true);
    renderer.setupScreen(windowWidth, windowHeight, true);
}

void PassContextTest::SetUpTestSuite() {
    openGLContext(GLContextTest::windowWidth, GLContextTest::windowHeight);
    usePassDrawingState();
}

void PassContextTest::SetUp() {
    ASSERT_NE(ofGetGLRenderer(), nullptr);
    usePassDrawingState();
}

GLPixel readPixelTopDown(int x, int y, int height) {
    std::array<unsigned char, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
