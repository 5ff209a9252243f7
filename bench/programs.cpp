// Time per render of each of the six fragment programs at 1920 by 1080, each fed by the one before
// as in the chain, and each one's share of a frame (a frame renders every program twice).
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1920x1080x24" bin/bench_programs [table.md]

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofxFrontSide.h"
#include "ofxTuringPattern.h"
#include "ofxTuringPattern_A.h"
#include "ofxTuringPattern_B.h"
#include "ofxTuringPattern_C.h"
#include "ofxTuringPattern_D.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int renders = 9;

// A pass rendered by hand: its uniforms set directly, its input bound on unit 0.
template <class Pass>
class Timed : public Pass {
public:
    double render(float time, const ofTexture* input) {
        auto start = std::chrono::steady_clock::now();
        this->beginPass();
        if (input) {
            this->setTextureUniform("tex0", *input, 0);
        }
        this->shader.setUniform1f("time", time);
        this->shader.setUniform2f("resolution", float(width), float(height));
        this->endPass();
        glFinish();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The image just rendered: after the swap it is the source.
    const ofTexture& image() const { return this->pingPong.src->getTexture(); }
};

template <class Pass>
double medianRender(Timed<Pass>& pass, float time, const ofTexture* input) {
    pass.render(time, input);
    std::vector<double> times;
    for (int i = 0; i < renders; ++i) {
        times.push_back(pass.render(time, input));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    ofSetupOpenGL(width, height, OF_WINDOW);
    ofDisableArbTex();
    ofDisableBlendMode();

    Timed<ofxTuringPattern_A> generator;
    Timed<ofxTuringPattern_B> horizontal;
    Timed<ofxTuringPattern_C> vertical;
    Timed<ofxTuringPattern_D> horizon;
    Timed<ofxTuringPattern> finishing;
    Timed<ofxFrontSide> overlay;
    generator.allocate(width, height);
    horizontal.allocate(width, height);
    vertical.allocate(width, height);
    horizon.allocate(width, height);
    finishing.allocate(width, height);
    overlay.allocate(width, height);

    // 30 s into the run: every overlay ray still hits, its costliest case.
    const float time = 30.f;
    struct Row {
        const char* name;
        double ms;
    };
    std::vector<Row> rows;
    rows.push_back({"generator (`ofxTuringPattern_A`)", medianRender(generator, time, nullptr)});
    rows.push_back({"horizontal blur (`ofxTuringPattern_B`)", medianRender(horizontal, time, &generator.image())});
    rows.push_back({"vertical blur (`ofxTuringPattern_C`)", medianRender(vertical, time, &horizontal.image())});
    rows.push_back({"horizon (`ofxTuringPattern_D`)", medianRender(horizon, time, &vertical.image())});
    rows.push_back({"finishing (`ofxTuringPattern`)", medianRender(finishing, time, &horizon.image())});
    rows.push_back({"overlay (`ofxFrontSide`)", medianRender(overlay, time, &finishing.image())});

    double frame = 0;
    for (const Row& row : rows) {
        frame += 2 * row.ms;
    }
    std::string table = "| program | ms per render (median of " + std::to_string(renders) +
                        ") | share of a frame |\n|---|---:|---:|\n";
    char line[256];
    for (const Row& row : rows) {
        std::snprintf(line, sizeof line, "| %s | %.1f | %.1f %% |\n", row.name, row.ms, 100.0 * 2 * row.ms / frame);
        table += line;
    }
    std::snprintf(line, sizeof line, "| frame (each program twice) | %.1f | 100 %% |\n", frame);
    table += line;

    std::fputs(table.c_str(), stdout);
    if (argc > 1) {
        if (std::FILE* out = std::fopen(argv[1], "w")) {
            std::fputs(table.c_str(), out);
            std::fclose(out);
        }
    }
    return 0;
}
