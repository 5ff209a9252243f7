#pragma once

#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE = 1,
    OF_LOG_WARNING = 2,
    OF_LOG_ERROR = 3,
    OF_LOG_FATAL_ERROR = 4,
    OF_LOG_SILENT = 5,
};

// One console line per message: "[level] module: message", or "[level] message" without a module.
// Error and fatal lines go to standard error, the others to standard output; below notice nothing is written.
class ofLog {
public:
    ofLog(ofLogLevel level, const std::string& message);
    ofLog(ofLogLevel level, const std::string& module, const std::string& message);
};

void ofLogNotice(const std::string& module, const std::string& message);
void ofLogWarning(const std::string& module, const std::string& message);
void ofLogError(const std::string& module, const std::string& message);
void ofLogFatalError(const std::string& module, const std::string& message);
