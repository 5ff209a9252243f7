#pragma once

// Receiver of recorded sound; the toolkit's applications carry it, this program records nothing.
class ofBaseSoundInput {
public:
    virtual ~ofBaseSoundInput() = default;
    virtual void audioIn(float*, int, int) {}
};
