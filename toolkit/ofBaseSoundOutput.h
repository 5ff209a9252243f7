#pragma once

// Source of generated sound; the toolkit's applications carry it, this program generates none.
class ofBaseSoundOutput {
public:
    virtual ~ofBaseSoundOutput() = default;
    virtual void audioOut(float*, int, int) {}
};
