/*
 * Builds and tears down an off-screen framebuffer from GL objects, and routes its begin and end
 * through the current renderer's render-target stack. allocate first releases whatever was held,
 * then makes the colour texture, the depth-stencil renderbuffer and the framebuffer, checks that
 * the framebuffer is complete, and rebinds the renderer's current target; an incomplete
 * framebuffer is logged and released again. begin and end must come in pairs: a counter lets end
 * pop only what a begin of this object pushed, so an extra end leaves the renderer's stack alone.
 */
#include "ofFbo.h"

#include "ofAppRunner.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofLog.h"

#include <cstdio>
#include <string>

namespace {

// Readable name of a framebuffer status for the error log; any status not listed falls back to its
// value in upper-case hex after "status 0x".
std::string statusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "status 0x" + [status] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", status);
        return std::string(hex);
    }();
    }
}

} // namespace

ofFbo::~ofFbo() { release(); }

// Each object is deleted only if its handle is non-zero, and the handle is then zeroed, so release
// can run twice, as allocate and then the destructor do, without deleting a name twice.
void ofFbo::release() {
    if (fbo) {
        glDeleteFramebuffers(1, &fbo);
        fbo = 0;
    }
    if (depthStencil) {
        glDeleteRenderbuffers(1, &depthStencil);
        depthStencil = 0;
    }
    GLuint textureID = texture.getTextureData().textureID;
    if (textureID) {
        glDeleteTextures(1, &textureID);
    }
    texture = ofTexture();
}

void ofFbo::allocate(int w, int h, int internalformat, int) {
    // Releasing first lets allocate be called again to resize; the old GL objects go before the
    // new ones are made.
    release();
    // The size reads back as asked, also when the allocation fails.
    width = w;
    height = h;
    if (w < 1 || h < 1) {
        ofLogError("ofFbo", "width and height have to be more than 0");
        return;
    }

    ofTextureData data;
    // Rectangle textures are addressed in texels, so their coordinate range is the size, while 2D
    // textures use 0..1; a 640x480 rectangle gets tex_t 640 and tex_u 480.
    data.textureTarget = ofGetUsingArbTex() ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    data.glInternalFormat = internalformat;
    data.width = float(w);
    data.height = float(h);
    data.tex_t = data.textureTarget == GL_TEXTURE_2D ? 1.f : float(w);
    data.tex_u = data.textureTarget == GL_TEXTURE_2D ? 1.f : float(h);
    // The caller's texture binding is saved here and restored after the upload, so allocating does
    // not change which texture is bound.
    GLint previousTexture = 0;
    glGetIntegerv(data.textureTarget == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE,
                  &previousTexture);
    glGenTextures(1, &data.textureID);
    glBindTexture(data.textureTarget, data.textureID);
    // Linear filtering and clamp-to-edge: readers sample between texels and past the edges.
    glTexParameteri(data.textureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(data.textureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(data.textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(data.textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage only: with a null data pointer, the format and type describe no upload.
    glTexImage2D(data.textureTarget, 0, internalformat, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(data.textureTarget, GLuint(previousTexture));
    texture = ofTexture(data);

    // One GL_DEPTH24_STENCIL8 renderbuffer serves as both the depth and the stencil attachment
    // below.
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, data.textureTarget, data.textureID, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    ofGLRenderer* renderer = ofGetGLRenderer();
    // Rebinds the renderer's current target rather than 0, so allocating between another
    // framebuffer's begin and end keeps drawing into that framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer ? renderer->currentRenderTarget() : 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ofLogError("ofFbo", "framebuffer " + std::to_string(w) + "x" + std::to_string(h) + " with internal format " +
                                std::to_string(internalformat) + " is incomplete: " + statusName(status));
        // Released whole so isAllocated reports false, while width and height keep the size that
        // was asked for.
        release();
    }
}

// An unallocated framebuffer is no target: its begin leaves the current one bound but out of reach
// of clears, and the end that matches it brings that one back.
void ofFbo::begin(bool) const {
    ofGLRenderer* renderer = ofGetGLRenderer();
    // With no renderer nothing is pushed and the counter is left as it is, so the matching end
    // also does nothing.
    if (!renderer) {
        return;
    }
    if (isAllocated()) {
        renderer->beginRenderTarget(fbo, width, height);
    } else {
        renderer->beginNoTarget();
    }
    // Counted for both kinds of begin, since both push a target state that end must pop.
    ++beginsInForce;
}

void ofFbo::end() const {
    ofGLRenderer* renderer = ofGetGLRenderer();
    // An end with no outstanding begin of this object returns here instead of popping a target
    // that some other begin pushed.
    if (!renderer || beginsInForce == 0) {
        return;
    }
    --beginsInForce;
    renderer->endRenderTarget();
}

void ofFbo::draw(float x, float y, float w, float h) const {
    if (isAllocated()) {
        texture.draw(x, y, w, h);
    }
}
