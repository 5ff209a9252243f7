/*
 * Runs the pass and fills its inputs. update repeats the shader `passes` times. Each iteration
 * binds the destination, sets the samplers and uniforms, draws one quad and swaps the pair.
 * beginTexture/endTexture and drawIntoTexture write into one input framebuffer. Callers do this
 * between updates, so the next update samples the new content.
 */
#include "ofxFXObject.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofUtils.h"

void ofxFXObject::update() {
    if (!pingPong.dst) {
        return;
    }
    ofPushStyle();
    ofSetColor(255, 255, 255, 255);
    // Each iteration reads from src and writes to dst. The swap at its end makes that output the
    // next iteration's source.
    for (int c = 0; c < passes; ++c) {
        pingPong.dst->begin();
        ofClear(0, 0, 0, 255);
        ofDisableBlendMode();
        shader.begin();

        // Iteration 0 reads input 0 when there is one; later iterations read the iteration before.
        const ofTexture& back = c == 0 && nTextures >= 1 ? textures[0].getTexture() : pingPong.src->getTexture();
        // "backbuffer" takes unit 0, so input n goes on unit n + 1 to avoid a clash.
        shader.setUniformTexture("backbuffer", back, 0);
        for (int n = 0; n < nTextures; ++n) {
            shader.setUniformTexture("tex" + ofToString(n), textures[n].getTexture(), n + 1);
            shader.setUniform2f("size" + ofToString(n), textures[n].getWidth(), textures[n].getHeight());
        }
        shader.setUniform1f("time", ofGetElapsedTimef());
        shader.setUniform2f("size", float(width), float(height));
        shader.setUniform2f("resolution", float(width), float(height));
        shader.setUniform2f("mouse", float(ofGetMouseX()) / float(width), float(ofGetMouseY()) / float(height));
        setExtraUniforms();

        drawQuad(-1, -1);
        shader.end();
        pingPong.dst->end();
        pingPong.swap();
    }
    // Together with the loop's last swap, this leaves dst naming the framebuffer just drawn. The
    // exception is the first swap after allocation, which keeps the pair unchanged.
    pingPong.swap();
    ofPopStyle();
    textureBegun = false;
}

void ofxFXObject::beginTexture(int textureNumber) {
    // Numbers outside 0..nTextures-1 are ignored, including every number when there are no inputs.
    if (textureNumber < 0 || textureNumber >= nTextures) {
        return;
    }
    // The style and matrix pushed here are popped only by endTexture with the same number, so the
    // two calls must pair up.
    ofPushStyle();
    ofPushMatrix();
    textures[textureNumber].begin();
    ofClear(0, 0);
    textureBegun = true;
}

void ofxFXObject::endTexture(int textureNumber) {
    if (textureNumber < 0 || textureNumber >= nTextures) {
        return;
    }
    textures[textureNumber].end();
    ofPopMatrix();
    ofPopStyle();
}

void ofxFXObject::drawIntoTexture(ofBaseDraws& drawable, int textureNumber) {
    // A larger drawable grows the pass to its size, both dimensions, truncated.
    if (drawable.getWidth() > float(width) || drawable.getHeight() > float(height)) {
        // Example: for a 640x480 pass and an 800x400 drawable, the pass becomes 800x400, so its
        // height shrinks. Reallocation can replace the input array, so the lookup below must come
        // after this call.
        allocate(int(drawable.getWidth()), int(drawable.getHeight()));
    }
    if (textureNumber < 0 || textureNumber >= nTextures) {
        return;
    }
    ofFbo& input = textures[textureNumber];
    input.begin();
    ofPushStyle();
    ofClear(0, 0);
    ofSetColor(255);
    // With blending off, the drawable replaces the cleared texels instead of mixing with them.
    ofDisableBlendMode();
    drawable.draw(0, 0);
    ofPopStyle();
    input.end();
}
