/*
 * Replaces the pass's shader texts. setShaderSources first links the new texts in a separate
 * shader. Only if that link succeeds are the non-empty texts adopted and rebuildShader called.
 * load reads the texts through ofShader and remembers the name on success, and reload repeats load
 * with that name.
 */
#include "ofxFXObject.h"

#include "ofAppRunner.h"
#include "ofLog.h"

bool ofxFXObject::setShaderSources(std::string fragmentSource, std::string vertexSource) {
    // Unchanged texts return false without relinking, so false means either no change or a failed
    // link.
    if (fragmentSource == fragmentShader && vertexSource == vertexShader) {
        return false;
    }
    // The texts are proved in a shader of their own before they replace the pass's.
    ofShader trial;
    if (!fragmentSource.empty()) {
        trial.setupShaderFromSource(GL_FRAGMENT_SHADER, fragmentSource, "");
    }
    if (!vertexSource.empty()) {
        trial.setupShaderFromSource(GL_VERTEX_SHADER, vertexSource, "");
    }
    // A failed trial leaves the old texts and program in place but sets shaderLinked false.
    shaderLinked = trial.linkProgram();
    if (!shaderLinked) {
        return false;
    }
    // An empty text keeps the current one.
    if (!fragmentSource.empty()) {
        fragmentShader = fragmentSource;
    }
    if (!vertexSource.empty()) {
        vertexShader = vertexSource;
    }
    return rebuildShader();
}

bool ofxFXObject::load(std::string shaderName) {
    ofShader files;
    files.load(shaderName);
    std::string fragmentSource = files.getShaderSource(GL_FRAGMENT_SHADER);
    std::string vertexSource = files.getShaderSource(GL_VERTEX_SHADER);
    if (fragmentSource.empty() && vertexSource.empty()) {
        ofLog(OF_LOG_ERROR, "Could not load shader from file " + shaderName);
        return false;
    }
    bool loaded = setShaderSources(fragmentSource, vertexSource);
    if (loaded) {
        // The name is stored only on success, so reload repeats the last load that took effect.
        shaderFileName = shaderName;
    }
    return loaded;
}

bool ofxFXObject::load(std::string, std::string fixedName, std::string programmableName) {
    std::string chosen = ofIsGLProgrammableRenderer() ? programmableName : fixedName;
    if (chosen.empty()) {
        return false;
    }
    return load(chosen);
}

bool ofxFXObject::reload() {
    if (shaderFileName.empty()) {
        return false;
    }
    // Reloading unchanged files returns false through the equality check in setShaderSources.
    return load(shaderFileName);
}
