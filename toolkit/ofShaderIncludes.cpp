#include "ofShaderIncludes.h"

#include "ofFile.h"
#include "ofLog.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const char* const module = "ofShader";

struct Expansion {
    // Every file read so far in this expansion. A file already listed is skipped without a
    // message, so its text appears only where it was first included.
    std::vector<std::filesystem::path> included;
    // The files whose expansion is under way, outermost first.
    std::vector<std::filesystem::path> open;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns whether any blank was skipped.
bool skipBlanks(std::string_view& text) {
    const std::size_t blanks = std::size_t(std::find_if_not(text.begin(), text.end(), isBlank) - text.begin());
    text.remove_prefix(blanks);
    return blanks > 0;
}

bool skipWord(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

// The name of a "#pragma include" line; whatever follows the closing quote or bracket is ignored.
std::optional<std::string_view> includedName(std::string_view line) {
    skipBlanks(line);
    if (!skipWord(line, "#")) {
        return std::nullopt;
    }
    skipBlanks(line);
    if (!skipWord(line, "pragma") || !skipBlanks(line) || !skipWord(line, "include")) {
        return std::nullopt;
    }
    skipBlanks(line);
    if (line.empty() || (line.front() != '"' && line.front() != '<')) {
        return std::nullopt;
    }
    // If the closing character is missing, the line is not a directive and is copied as text.
    const char close = line.front() == '"' ? '"' : '>';
    line.remove_prefix(1);
    const std::size_t end = line.find(close);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(0, end);
}

// One file reached through two spellings of its path is still one file.
std::filesystem::path identity(const std::filesystem::path& file) {
    std::error_code error;
    // Resolves the part of the path that exists even when the file itself is missing. On error the
    // path's own spelling is compared instead.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file : canonical;
}

bool contains(const std::vector<std::filesystem::path>& files, const std::filesystem::path& file) {
    return std::find(files.begin(), files.end(), file) != files.end();
}

std::string quoted(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

void expandInto(std::string& out, std::string_view text, const std::filesystem::path& folder,
                const std::string& includer, Expansion& expansion);

void includeFile(std::string& out, const std::filesystem::path& file, const std::string& includer,
                 Expansion& expansion) {
    const std::filesystem::path id = identity(file);
    // This check must come before the included check. A file under way is also in included, so
    // reversing them would skip cycles silently.
    if (contains(expansion.open, id)) {
        ofLogError(module, "include cycle: " + quoted(file) + " included again from " + includer + ", not followed");
        return;
    }
    if (contains(expansion.included, id)) {
        return;
    }
    std::optional<std::string> text = ofReadRegularFile(file);
    if (!text) {
        ofLogError(module, "couldn't load include file " + quoted(file) + ", included from " + includer);
        return;
    }
    expansion.included.push_back(id);
    expansion.open.push_back(id);
    // The newline check below runs only when the file added text.
    const std::size_t start = out.size();
    expandInto(out, *text, file.parent_path(), quoted(file), expansion);
    // The line after the directive stays a line of its own.
    if (out.size() > start && out.back() != '\n') {
        out += '\n';
    }
    // Only open is popped; the file stays in included.
    expansion.open.pop_back();
}

void expandInto(std::string& out, std::string_view text, const std::filesystem::path& folder,
                const std::string& includer, Expansion& expansion) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // length covers the '\n', so copied lines keep their newlines. A directive line loses its
        // newline, and the check after an inclusion puts one back.
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(0, length);
        if (std::optional<std::string_view> name = includedName(line)) {
            // With folder "shaders" and name "../common.glsl", the path becomes "common.glsl".
            includeFile(out, (folder / *name).lexically_normal(), includer, expansion);
        } else {
            out += line;
        }
        text.remove_prefix(length);
    }
}

} // namespace

std::string ofExpandShaderIncludes(const std::string& source, const std::filesystem::path& file) {
    Expansion expansion;
    const std::filesystem::path normal = file.lexically_normal();
    // The file itself counts as open, so a directive that names it is reported as a cycle.
    expansion.included.push_back(identity(normal));
    expansion.open.push_back(identity(normal));
    std::string out;
    out.reserve(source.size());
    expandInto(out, source, normal.parent_path(), quoted(normal), expansion);
    return out;
}

std::string ofExpandShaderIncludes(const std::string& source, const std::filesystem::path& folder,
                                   const std::string& origin) {
    // Nothing is marked as included in advance, because the text has no file of its own.
    Expansion expansion;
    std::string out;
    out.reserve(source.size());
    expandInto(out, source, folder, origin, expansion);
    return out;
}
