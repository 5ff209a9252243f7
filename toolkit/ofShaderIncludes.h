#pragma once

#include <filesystem>
#include <string>

// Expands the include directives of a shader text: each line whose first token is "#pragma include",
// followed by "name" or <name>, is replaced by the text of that file, itself expanded. A name is
// relative to the folder of the text that holds it. Within one expansion each file is read at most
// once; a file included again while it is being expanded (a cycle) is reported and not followed, a
// file that cannot be read is reported with the file that names it, and either directive is dropped.

// A text read from a file, which counts as included.
std::string ofExpandShaderIncludes(const std::string& source, const std::filesystem::path& file);

// A text given as a string, whose names lie in the folder; messages call it `origin`.
std::string ofExpandShaderIncludes(const std::string& source, const std::filesystem::path& folder,
                                   const std::string& origin);
