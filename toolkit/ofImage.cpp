#include "ofImage.h"

ofImage::ofImage() = default;
ofImage::~ofImage() { releaseTexture(); }
bool ofImage::loadImage(const std::string&) { return false; }
void ofImage::allocate(int, int, ofImageType) {}
void ofImage::clear() {}
void ofImage::draw(float, float, float, float) const {}
void ofImage::uploadTexture() {}
void ofImage::releaseTexture() {}
void ofImageLibraryShutdown() {}
