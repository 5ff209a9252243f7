#pragma once

#include <cstddef>
#include <string>

// The start of the frame that holds byte `near` of an MPEG layer III file whose frames follow each
// other from its first byte (no tags before them); 0 when the bytes there are not such frames.
std::size_t mpegFrameStartBefore(const std::string& mp3, std::size_t near);
