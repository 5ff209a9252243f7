// Processor cost of one render bracket of a pass (beginPass ... endPass) and of a swap, on a small
// pass so that the rasterising does not dominate, with the heap allocations made per render.
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1920x1080x24" bin/bench_pass_bracket

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofxFXObject.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

// Allocations made on this thread while counting is on: operator new in every form, and, outside
// the sanitizer builds (which own malloc), malloc and its relatives, the GL driver's included.
namespace {

thread_local bool counting = false;
thread_local long newCount = 0;
thread_local long mallocCount = 0;
thread_local long ownMallocCount = 0;

void* countedNew(std::size_t size) {
    if (counting) {
        ++newCount;
    }
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* countedAlignedNew(std::size_t size, std::align_val_t alignment) {
    if (counting) {
        ++newCount;
    }
    std::size_t a = std::max(std::size_t(alignment), sizeof(void*));
    if (void* memory = std::aligned_alloc(a, (size + a - 1) / a * a)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return countedAlignedNew(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return countedAlignedNew(size, alignment); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

#if !defined(__SANITIZE_ADDRESS__)
#define PASS_BENCH_COUNTS_MALLOC 1

// The program's own code, toolkit and passes included, lies between these two linker symbols.
extern "C" char __executable_start;
extern "C" char etext;

namespace {

void countMalloc(const void* caller) {
    if (counting) {
        ++mallocCount;
        if (caller >= &__executable_start && caller < &etext) {
            ++ownMallocCount;
        }
    }
}

} // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    countMalloc(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countMalloc(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    countMalloc(__builtin_return_address(0));
    return __libc_realloc(memory, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countMalloc(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
}
#endif

namespace {

// The frame schedule's pass: the uniforms that its update sets, under its own names.
const char* const fragment = "uniform float time; uniform vec3 mouse; uniform vec2 resolution; uniform sampler2D tex0;\n"
                             "void main() { vec2 p = gl_FragCoord.xy / resolution;"
                             " gl_FragColor = texture2D(tex0, p) * 0.5 + vec4(p, fract(time), 1.0); }\n";

class BenchPass : public ofxFXObject {
public:
    BenchPass() {
        internalFormat = GL_RGBA32F;
        fragmentShader = fragment;
    }
    // The same work in plain GL calls, alternating between the pair's framebuffers as the swaps do:
    // the floor that the driver sets.
    void plainBracket(int target) const {
        glBindFramebuffer(GL_FRAMEBUFFER, pingPong.buffers[target & 1].getId());
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glUseProgram(shader.getProgram());
        float w = float(width), h = float(height);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, 0);
        glTexCoord2f(w, 0);
        glVertex3f(w, 0, 0);
        glTexCoord2f(w, h);
        glVertex3f(w, h, 0);
        glTexCoord2f(0, h);
        glVertex3f(0, h, 0);
        glEnd();
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 64, 48);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    void setScheduleUniforms() {
        shader.setUniform1f("time", 1.5f);
        shader.setUniform2f("resolution", float(width), float(height));
        shader.setUniform2f("mouse", 0.25f, 0.5f);
    }
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double cpuMinNs; // processor time of this thread per iteration, least of the rounds
    double cpuNs;    // the same, median of the rounds
    double wallNs;   // wall time per iteration, median of the rounds
    double news;     // operator new calls per iteration
    double mallocs;  // malloc family calls per iteration on this thread
    double own;      // of those, the calls made from the program's own code
};

template <class Body>
Figures measure(int iterations, int rounds, Body body) {
    for (int i = 0; i < iterations / 10; ++i) {
        body();
    }
    glFinish();
    std::vector<double> cpu, wall;
    long news = 0, mallocs = 0, own = 0;
    for (int r = 0; r < rounds; ++r) {
        newCount = 0;
        mallocCount = 0;
        ownMallocCount = 0;
        double cpu0 = threadSeconds(), wall0 = wallSeconds();
        counting = true;
        for (int i = 0; i < iterations; ++i) {
            body();
        }
        counting = false;
        glFinish();
        cpu.push_back((threadSeconds() - cpu0) * 1e9 / iterations);
        wall.push_back((wallSeconds() - wall0) * 1e9 / iterations);
        news += newCount;
        mallocs += mallocCount;
        own += ownMallocCount;
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    double total = double(iterations) * rounds;
    return {cpu.front(),          cpu[cpu.size() / 2],      wall[wall.size() / 2],
            double(news) / total, double(mallocs) / total, double(own) / total};
}

void row(const char* what, const Figures& f) {
    std::printf("| %s | %.0f | %.0f | %.0f | %.3f | ", what, f.cpuMinNs, f.cpuNs, f.wallNs, f.news);
#ifdef PASS_BENCH_COUNTS_MALLOC
    std::printf("%.3f | %.3f |\n", f.mallocs, f.own);
#else
    std::printf("not counted | not counted |\n");
#endif
}

} // namespace

int main() {
    ofSetupOpenGL(64, 48, OF_WINDOW);
    ofDisableArbTex();
    ofDisableBlendMode();
    ofSetColor(255);

    constexpr int size = 8;
    BenchPass previous;
    BenchPass pass;
    previous.allocate(size, size);
    pass.allocate(size, size);

    constexpr int iterations = 20000;
    constexpr int rounds = 9;
    Figures bare = measure(iterations, rounds, [&] {
        pass.beginPass();
        pass.endPass();
    });
    Figures schedule = measure(iterations, rounds, [&] {
        pass.beginPass();
        pass.setTextureUniform("tex0", previous.getTexture(), 0);
        pass.setScheduleUniforms();
        pass.endPass();
    });
    int target = 0;
    Figures plain = measure(iterations, rounds, [&] { pass.plainBracket(++target); });
    Figures swap = measure(iterations * 100, rounds, [&] { pass.swap(); });

    std::printf("Pass of %dx%d, GL_RGBA32F; %d iterations a round, %d rounds.\n\n", size, size,
                iterations, rounds);
    std::printf("| operation | processor ns, least | processor ns, median | wall ns, median | operator new per call |"
                " malloc per call | of which from the program |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    row("beginPass, endPass", bare);
    row("beginPass, setTextureUniform, three uniforms, endPass", schedule);
    row("the same quad in plain GL calls (driver floor)", plain);
    row("swap", swap);
    return bare.news == 0 && schedule.news == 0 && swap.news == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
