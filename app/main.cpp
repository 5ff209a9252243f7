/*
 * Opens a 1920 by 1080 GL window and runs a new ofApp.
 */
#include "ofApp.h"
#include "ofAppRunner.h"

int main(int, char**) {
    ofSetupOpenGL(1920, 1080, ZELVANE_WINDOW_MODE);
    ofRunApp(new ofApp());
    return 0;
}
