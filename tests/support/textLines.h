#pragma once

#include <string>
#include <vector>

// The lines of a text, without their newlines.
std::vector<std::string> splitLines(const std::string& text);

// How many lines of the text are exactly `line`.
int countLines(const std::string& text, const std::string& line);
