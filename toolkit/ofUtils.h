#pragma once

#include <string>

// Decimal digits of the number, with a minus sign when negative.
std::string ofToString(int value);

// A relative name resolves in the "data/" folder beside the executable; an absolute one is kept.
std::string ofToDataPath(const std::string& path);
