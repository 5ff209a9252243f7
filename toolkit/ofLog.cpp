/*
 * Writes each log message as one console line, choosing the stream by level and dropping anything
 * below the fixed notice threshold. The ofLog constructors and the per-level functions all pass
 * into one write helper, so there is no shared state and no call order to keep.
 */
#include "ofLog.h"

#include <cstdio>

namespace {

const char* levelName(ofLogLevel level) {
    switch (level) {
    case OF_LOG_VERBOSE: return "verbose";
    case OF_LOG_NOTICE: return "notice";
    case OF_LOG_WARNING: return "warning";
    case OF_LOG_ERROR: return "error";
    case OF_LOG_FATAL_ERROR: return "fatal";
    case OF_LOG_SILENT: break;
    }
    // Silent is never written, so its name only completes the switch.
    return "silent";
}

// Fixed at compile time, so verbose messages are always dropped.
constexpr ofLogLevel threshold = OF_LOG_NOTICE;

void write(ofLogLevel level, const std::string& module, const std::string& message) {
    if (level < threshold || level >= OF_LOG_SILENT) {
        return;
    }
    std::FILE* stream = level >= OF_LOG_ERROR ? stderr : stdout;
    if (module.empty()) {
        std::fprintf(stream, "[%s] %s\n", levelName(level), message.c_str());
    } else {
        std::fprintf(stream, "[%s] %s: %s\n", levelName(level), module.c_str(), message.c_str());
    }
    // Flushing each line keeps standard output and standard error lines in the order they were
    // written.
    std::fflush(stream);
}

} // namespace

ofLog::ofLog(ofLogLevel level, const std::string& message) { write(level, "", message); }

ofLog::ofLog(ofLogLevel level, const std::string& module, const std::string& message) {
    write(level, module, message);
}

void ofLogNotice(const std::string& module, const std::string& message) { write(OF_LOG_NOTICE, module, message); }
void ofLogWarning(const std::string& module, const std::string& message) { write(OF_LOG_WARNING, module, message); }
void ofLogError(const std::string& module, const std::string& message) { write(OF_LOG_ERROR, module, message); }
void ofLogFatalError(const std::string& module, const std::string& message) {
    write(OF_LOG_FATAL_ERROR, module, message);
}
