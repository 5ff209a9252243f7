/*
 * Chooses the shader texts, sizes the pass's input framebuffers to match them, and compiles the
 * program. rebuildShader fills any empty text from the renderer's defaults. It counts the inputs
 * the fragment text names, and re-creates the input array when that count or the pass size has
 * changed. It then relinks the shader from the current texts. allocate stores the size before
 * calling it, and setShaderSources calls it after a successful trial link, so the inputs always
 * follow the latest size and fragment text.
 */
#include "ofxFXObject.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofUtils.h"

namespace {

const char* const inputPrefix = "tex";
const char* const fallbackInput = "backbuffer";
const char* const programmableFallbackVertex =
    "#version 150\n"
    "void main(void) { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }";

// The unbroken run of "tex0", "tex1", ... in the text, at most ten; "backbuffer" alone counts as one.
int countInputs(const std::string& fragment) {
    // Example: text naming tex0, tex1 and tex3 yields 2, because the search stops at the missing
    // tex2.
    int count = 0;
    for (int i = 0; i < 10; ++i) {
        if (fragment.find(inputPrefix + ofToString(i)) == std::string::npos) {
            break;
        }
        count = i + 1;
    }
    // "backbuffer" counts only when tex0 is absent.
    if (count == 0 && fragment.find(fallbackInput) != std::string::npos) {
        count = 1;
    }
    return count;
}

} // namespace

void ofxFXObject::selectDefaultSources() {
    bool programmable = ofIsGLProgrammableRenderer();
    if (fragmentShader.empty()) {
        fragmentShader = programmable ? programmableFragmentDefault : fixedFragmentDefault;
    }
    // A vertex text that is already set is kept; only an empty one takes a default.
    if (!vertexShader.empty()) {
        return;
    }
    if (programmable) {
        vertexShader = programmableVertexDefault;
        if (vertexShader.empty()) {
            vertexShader = programmableFallbackVertex;
        }
    } else {
        // Under the fixed renderer this may stay empty, and the vertex stage is then skipped
        // below.
        vertexShader = fixedVertexDefault;
    }
}

bool ofxFXObject::rebuildShader() {
    selectDefaultSources();

    int count = countInputs(fragmentShader);
    // All inputs are allocated together at one size, so checking the first input's size covers the
    // rest.
    bool renew = count != nTextures;
    if (!renew && nTextures > 0) {
        renew = textures[0].getWidth() != float(width) || textures[0].getHeight() != float(height);
    }
    if (renew) {
        if (nTextures > 0) {
            textures.reset();
        }
        // No array and no count until the new array exists: a failed allocation reaches the
        // caller and leaves the pass without inputs, never holding the destroyed array.
        nTextures = 0;
        if (count > 0) {
            textures.reset(new ofFbo[std::size_t(count)]);
            nTextures = count;
        }
        for (int j = 0; j < nTextures; ++j) {
            allocateTextureFbo(textures[j], width, height, internalFormat);
        }
    }

    // Unloading first keeps stages of the previous program from joining the new link.
    shader.unload();
    shader.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentShader, "");
    if (!vertexShader.empty()) {
        shader.setupShaderFromSource(GL_VERTEX_SHADER, vertexShader, "");
    }
    // The result is kept in shaderLinked as well as returned.
    shaderLinked = shader.linkProgram();
    return shaderLinked;
}

void ofxFXObject::allocateTextureFbo(ofFbo& fbo, int w, int h, int format) {
    fbo.allocate(w, h, format, 0);
    fbo.begin();
    // Each input starts out transparent black until something is drawn into it.
    ofClear(0, 0, 0, 0);
    fbo.end();
}
