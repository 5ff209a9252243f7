#pragma once

class ofTexture;

// Something that holds a texture another object can read.
class ofBaseHasTexture {
public:
    virtual ~ofBaseHasTexture() = default;
    virtual const ofTexture& getTexture() const = 0;
    virtual ofTexture& getTexture() = 0;
    virtual void setUseTexture(bool useTexture) = 0;
    virtual bool isUsingTexture() const = 0;
};

// Something with a size that can draw itself at a position and size, in the current colour and blend mode.
class ofBaseDraws {
public:
    virtual ~ofBaseDraws() = default;
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    virtual void draw(float x, float y, float width, float height) const = 0;
    void draw(float x, float y) const { draw(x, y, getWidth(), getHeight()); }
};
