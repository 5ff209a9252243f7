/*
 * Splits a text at its newlines and counts the lines equal to a given one.
 */
#include "textLines.h"

#include <algorithm>

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}, "a\n\nb" keeps its
    // empty middle line, and an empty text gives none.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int countLines(const std::string& text, const std::string& line) {
    auto lines = splitLines(text);
    return int(std::count(lines.begin(), lines.end(), line));
}
