/*
 * Counts and optionally times GL calls per entry of one name list, and flags a call as redundant
 * when it would set state the shadow already holds. Every wrapper, whether an interposed GL 1.1
 * function or a hooked GLEW pointer, calls observe before the driver function and keeps a Scope
 * alive around that call. As a result, redundancy is judged against the state before the call, and
 * timing covers only the driver's work. The shadow is updated on each call it follows even while
 * counting is off, so it keeps pace across uncounted stretches; the tally grows only while
 * counting is true. Callers switch counting and timing, then read or reset the single global
 * tally.
 */
#pragma once

// A thin counting layer over the GL entry points the program uses. The GL 1.1 functions are
// interposed (this executable defines them and forwards to the driver's); the later ones are
// GLEW function pointers, replaced after glewInit by glCalls::install. Each call is counted, timed
// when asked, and checked against a shadow of the state it sets, so that a call that sets a value
// already in force counts as redundant. Include from one source file per executable.

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <map>
#include <tuple>

namespace glCalls {

// This one X-macro list generates the enum, the names table and the sizes of the tally's arrays.
// Adding a name here adds an Id and its counters, but calls are only counted once a wrapper below
// or a Hook in install feeds them to observe.
#define GL_CALLS_LIST(X)                                                                                             \
    X(Begin) X(End) X(Vertex3f) X(TexCoord2f) X(Color4f) X(Enable) X(Disable) X(BindTexture) X(BlendFunc)            \
    X(Viewport) X(MatrixMode) X(LoadIdentity) X(Ortho) X(PushMatrix) X(PopMatrix) X(Clear) X(ClearColor)              \
    X(GetIntegerv) X(GetFloatv) X(GetBooleanv) X(GetError) X(TexImage2D) X(TexParameteri) X(GenTextures)              \
    X(DeleteTextures) X(Flush) X(ReadPixels) X(GetTexImage) X(BindFramebuffer) X(UseProgram) X(ActiveTexture)        \
    X(Uniform1i) X(Uniform1f) X(Uniform2f) X(BlendEquation) X(GetUniformLocation) X(GetProgramiv) X(GetShaderiv)     \
    X(GetActiveUniform) X(CompileShader) X(LinkProgram) X(ShaderSource) X(CreateShader) X(CreateProgram)              \
    X(AttachShader) X(GenFramebuffers) X(FramebufferTexture2D) X(FramebufferRenderbuffer)                             \
    X(CheckFramebufferStatus) X(GenRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage)

// Ids follow list order from zero, and count, placed after the last entry, equals the number of
// entries and sizes every array in Tally.
enum Id : int {
#define GL_CALLS_ENUM(name) name,
    GL_CALLS_LIST(GL_CALLS_ENUM)
#undef GL_CALLS_ENUM
        count
};

// Generated from the same list in the same order, so names[id] is the GL name for an Id;
// names[Begin] is "glBegin", for example.
inline const char* const names[] = {
#define GL_CALLS_NAME(name) "gl" #name,
    GL_CALLS_LIST(GL_CALLS_NAME)
#undef GL_CALLS_NAME
};

// Per Id, this holds the calls counted, how many of those were redundant, and the driver time in
// seconds summed while timing was on.
struct Tally {
    std::array<long, count> calls{};
    std::array<long, count> redundant{};
    std::array<double, count> seconds{};
};

// counting gates the calls and redundant counters; timing separately gates the clock reads in
// Scope and the seconds sums.
inline bool counting = false;
inline bool timing = false;
inline Tally tally;

// Clears only the tally and keeps the shadow, so calls after a reset are still judged against the
// state set before it.
inline void reset() { tally = Tally{}; }

// True for the Ids of calls that read back state or results rather than set it. None of these Ids
// has a case in redundant, so they are never counted as redundant.
inline bool isQuery(int id) {
    return id == GetIntegerv || id == GetFloatv || id == GetBooleanv || id == GetError || id == GetUniformLocation ||
           id == GetProgramiv || id == GetShaderiv || id == GetActiveUniform || id == ReadPixels || id == GetTexImage ||
           id == CheckFramebufferStatus;
}

// The state that the counted calls set, as far as they have set it since install.
struct Shadow {
    GLuint program = 0;
    GLuint framebuffer = 0;
    // The unit last selected by ActiveTexture; texture bindings are keyed by it.
    GLenum unit = GL_TEXTURE0;
    // Maps a unit and target pair to the bound texture name.
    std::map<std::pair<GLenum, GLenum>, GLuint> textures;
    // Holds only the caps seen through Enable or Disable. The first call on a cap is never
    // redundant, even if the driver's default already matches.
    std::map<GLenum, bool> caps;
    // Starts at white, so a first Color4f(1, 1, 1, 1) already counts as redundant.
    std::array<float, 4> color{1, 1, 1, 1};
    std::array<float, 4> clearColor{0, 0, 0, 0};
    // Starts at a size no valid viewport has, so the first valid Viewport call never counts as
    // redundant.
    std::array<GLint, 4> viewport{-1, -1, -1, -1};
    GLenum matrixMode = GL_MODELVIEW;
    // The matrix mode default above and these blend defaults are GL's initial values.
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, blendEquation = GL_FUNC_ADD;
    // Keyed by program and location. Int and float uniforms share one slot stored as two floats,
    // so Uniform1i(3, 2) followed by Uniform1f(3, 2.0f) on one program counts the second call as
    // redundant.
    std::map<std::pair<GLuint, GLint>, std::array<float, 2>> uniforms;
};
inline Shadow shadow;

// Returns whether value was already held and stores it in both cases, so the shadow follows every
// call.
template <class T>
inline bool setTo(T& held, const T& value) {
    bool same = held == value;
    held = value;
    return same;
}

// A negative location names no uniform: the call counts as redundant and nothing is stored.
// Otherwise a call on program 7 with Uniform1f(4, 0.5f) is new the first time and redundant the
// second.
inline bool setUniform(GLint location, float x, float y) {
    if (location < 0) return true;
    auto key = std::make_pair(shadow.program, location);
    auto found = shadow.uniforms.find(key);
    std::array<float, 2> value{x, y};
    if (found != shadow.uniforms.end() && found->second == value) return true;
    shadow.uniforms[key] = value;
    return false;
}

// Whether the call with these arguments changes nothing that is in force.
template <int id, class... A>
inline bool redundant(A... a) {
    // The arguments are packed into a tuple so each branch can pick them by position. Only the
    // branch for id is compiled, so its std::get indices need to fit that call's parameters alone.
    auto args = std::make_tuple(a...);
    // UseProgram, BindFramebuffer and ActiveTexture each keep one value. BindFramebuffer stores
    // the name from argument 1 and ignores the target in argument 0.
    if constexpr (id == UseProgram) return setTo(shadow.program, GLuint(std::get<0>(args)));
    else if constexpr (id == BindFramebuffer) return setTo(shadow.framebuffer, GLuint(std::get<1>(args)));
    else if constexpr (id == ActiveTexture) return setTo(shadow.unit, GLenum(std::get<0>(args)));
    else if constexpr (id == BindTexture) {
        // Keyed by the active unit and the target. Binding texture 5 to GL_TEXTURE_2D on unit 0
        // and then on unit 1 is new both times; binding it again on unit 1 is redundant.
        auto key = std::make_pair(shadow.unit, GLenum(std::get<0>(args)));
        auto found = shadow.textures.find(key);
        bool same = found != shadow.textures.end() && found->second == GLuint(std::get<1>(args));
        shadow.textures[key] = GLuint(std::get<1>(args));
        return same;
    } else if constexpr (id == Enable || id == Disable) {
        GLenum cap = GLenum(std::get<0>(args));
        auto found = shadow.caps.find(cap);
        // Enable after Enable of the same cap is redundant; Enable after Disable, or on a cap seen
        // for the first time, is not.
        bool same = found != shadow.caps.end() && found->second == (id == Enable);
        shadow.caps[cap] = id == Enable;
        return same;
    } else if constexpr (id == Color4f)
        return setTo(shadow.color, {float(std::get<0>(args)), float(std::get<1>(args)), float(std::get<2>(args)),
                                    float(std::get<3>(args))});
    else if constexpr (id == ClearColor)
        return setTo(shadow.clearColor, {float(std::get<0>(args)), float(std::get<1>(args)),
                                         float(std::get<2>(args)), float(std::get<3>(args))});
    else if constexpr (id == Viewport)
        return setTo(shadow.viewport, {GLint(std::get<0>(args)), GLint(std::get<1>(args)), GLint(std::get<2>(args)),
                                       GLint(std::get<3>(args))});
    else if constexpr (id == MatrixMode) return setTo(shadow.matrixMode, GLenum(std::get<0>(args)));
    else if constexpr (id == BlendFunc) {
        // Redundant only when both factors match; both factors are stored either way.
        bool same = shadow.blendSrc == GLenum(std::get<0>(args)) && shadow.blendDst == GLenum(std::get<1>(args));
        shadow.blendSrc = GLenum(std::get<0>(args));
        shadow.blendDst = GLenum(std::get<1>(args));
        return same;
    } else if constexpr (id == BlendEquation) return setTo(shadow.blendEquation, GLenum(std::get<0>(args)));
    else if constexpr (id == Uniform1i) return setUniform(GLint(std::get<0>(args)), float(std::get<1>(args)), 0);
    else if constexpr (id == Uniform1f) return setUniform(GLint(std::get<0>(args)), float(std::get<1>(args)), 0);
    else if constexpr (id == Uniform2f)
        return setUniform(GLint(std::get<0>(args)), float(std::get<1>(args)), float(std::get<2>(args)));
    else return false;
}

// Times the driver call as an RAII guard: it reads the clock at construction when timing is on and
// adds the elapsed seconds to tally.seconds[id] at destruction.
template <int id>
struct Scope {
    std::chrono::steady_clock::time_point start;
    Scope() {
        if (timing) start = std::chrono::steady_clock::now();
    }
    ~Scope() {
        if (timing) tally.seconds[id] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// The redundancy check, and with it the shadow update, runs on every call; only the tally depends
// on counting.
template <int id, class... A>
inline void observe(A... a) {
    bool same = redundant<id>(a...);
    if (counting) {
        ++tally.calls[id];
        if (same) ++tally.redundant[id];
    }
}

// A GLEW function pointer replaced by a counting one.
template <auto slot, int id, class F = std::remove_pointer_t<decltype(slot)>>
struct Hook;
// Matches a GLEW slot's pointer type to extract its return and parameter types, so call has the
// exact signature needed to be stored back into the slot.
template <auto slot, int id, class R, class... A>
struct Hook<slot, id, R(GLAPIENTRY*)(A...)> {
    // The driver function that was in the slot before install, kept once per slot and id pair.
    static inline R(GLAPIENTRY* real)(A...) = nullptr;
    static R GLAPIENTRY call(A... a) {
        observe<id>(a...);
        Scope<id> scope;
        return real(a...);
    }
    // Skips a null slot and a slot that already holds call, so running install twice cannot leave
    // real pointing at call and recursing forever.
    static void install() {
        if (*slot && *slot != &call) {
            real = *slot;
            *slot = &call;
        }
    }
};

// Must run after glewInit has filled the slots; a slot still null is left unhooked, and its calls
// are not counted.
inline void install() {
    Hook<&__glewBindFramebuffer, BindFramebuffer>::install();
    Hook<&__glewUseProgram, UseProgram>::install();
    Hook<&__glewActiveTexture, ActiveTexture>::install();
    Hook<&__glewUniform1i, Uniform1i>::install();
    Hook<&__glewUniform1f, Uniform1f>::install();
    Hook<&__glewUniform2f, Uniform2f>::install();
    Hook<&__glewBlendEquation, BlendEquation>::install();
    Hook<&__glewGetUniformLocation, GetUniformLocation>::install();
    Hook<&__glewGetProgramiv, GetProgramiv>::install();
    Hook<&__glewGetShaderiv, GetShaderiv>::install();
    Hook<&__glewGetActiveUniform, GetActiveUniform>::install();
    Hook<&__glewCompileShader, CompileShader>::install();
    Hook<&__glewLinkProgram, LinkProgram>::install();
    Hook<&__glewShaderSource, ShaderSource>::install();
    Hook<&__glewCreateShader, CreateShader>::install();
    Hook<&__glewCreateProgram, CreateProgram>::install();
    Hook<&__glewAttachShader, AttachShader>::install();
    Hook<&__glewGenFramebuffers, GenFramebuffers>::install();
    Hook<&__glewFramebufferTexture2D, FramebufferTexture2D>::install();
    Hook<&__glewFramebufferRenderbuffer, FramebufferRenderbuffer>::install();
    Hook<&__glewCheckFramebufferStatus, CheckFramebufferStatus>::install();
    Hook<&__glewGenRenderbuffers, GenRenderbuffers>::install();
    Hook<&__glewBindRenderbuffer, BindRenderbuffer>::install();
    Hook<&__glewRenderbufferStorage, RenderbufferStorage>::install();
}

// RTLD_NEXT finds the next definition of the name after this object in the lookup order, which is
// the driver's function that the extern "C" definitions below shadow.
template <class F>
inline F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace glCalls

// The GL 1.1 entry points: defined here, forwarding to the driver's.
#define GL_CALLS_INTERPOSE(R, name, params, args)                                                                   \
    extern "C" R GLAPIENTRY gl##name params {                                                                        \
        static auto real = glCalls::next<R(GLAPIENTRY*) params>("gl" #name);                                         \
        glCalls::observe<glCalls::name> args;                                                                        \
        glCalls::Scope<glCalls::name> scope;                                                                         \
        return real args;                                                                                            \
    }

// Each wrapper looks up its driver function once, on the first call, as a function-local static.
// observe runs before the driver call, so redundancy reflects the state before it.
GL_CALLS_INTERPOSE(void, Begin, (GLenum m), (m))
GL_CALLS_INTERPOSE(void, End, (), ())
GL_CALLS_INTERPOSE(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
GL_CALLS_INTERPOSE(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))
GL_CALLS_INTERPOSE(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
GL_CALLS_INTERPOSE(void, Enable, (GLenum c), (c))
GL_CALLS_INTERPOSE(void, Disable, (GLenum c), (c))
GL_CALLS_INTERPOSE(void, BindTexture, (GLenum t, GLuint id), (t, id))
GL_CALLS_INTERPOSE(void, BlendFunc, (GLenum s, GLenum d), (s, d))
GL_CALLS_INTERPOSE(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
GL_CALLS_INTERPOSE(void, MatrixMode, (GLenum m), (m))
GL_CALLS_INTERPOSE(void, LoadIdentity, (), ())
GL_CALLS_INTERPOSE(void, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),
                   (l, r, b, t, n, f))
GL_CALLS_INTERPOSE(void, PushMatrix, (), ())
GL_CALLS_INTERPOSE(void, PopMatrix, (), ())
GL_CALLS_INTERPOSE(void, Clear, (GLbitfield m), (m))
GL_CALLS_INTERPOSE(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
GL_CALLS_INTERPOSE(void, GetIntegerv, (GLenum p, GLint* v), (p, v))
GL_CALLS_INTERPOSE(void, GetFloatv, (GLenum p, GLfloat* v), (p, v))
GL_CALLS_INTERPOSE(void, GetBooleanv, (GLenum p, GLboolean* v), (p, v))
GL_CALLS_INTERPOSE(GLenum, GetError, (), ())
GL_CALLS_INTERPOSE(void, TexImage2D,
                   (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum y, const void* p),
                   (t, l, i, w, h, b, f, y, p))
GL_CALLS_INTERPOSE(void, TexParameteri, (GLenum t, GLenum n, GLint p), (t, n, p))
GL_CALLS_INTERPOSE(void, GenTextures, (GLsizei n, GLuint* t), (n, t))
GL_CALLS_INTERPOSE(void, DeleteTextures, (GLsizei n, const GLuint* t), (n, t))
GL_CALLS_INTERPOSE(void, Flush, (), ())
GL_CALLS_INTERPOSE(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p),
                   (x, y, w, h, f, t, p))
GL_CALLS_INTERPOSE(void, GetTexImage, (GLenum t, GLint l, GLenum f, GLenum y, void* p), (t, l, f, y, p))

#undef GL_CALLS_INTERPOSE
