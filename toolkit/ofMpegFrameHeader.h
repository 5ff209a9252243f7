#pragma once

#include <cstddef>
#include <optional>

// The four bytes that start an MPEG audio frame (layers I to III, MPEG 1, 2 and 2.5), read for
// what the sound reader needs: which stream the frame belongs to and how long it is.
struct ofMpegFrameHeader {
    int layer = 0;
    long rate = 0;
    int channels = 0;
    // Free format: the header gives no bitrate, so the size is the stream's, found by measuring.
    bool freeFormat = false;
    // The pad slot's bytes when the frame has one, else 0.
    std::size_t padding = 0;
    // The whole frame, header included; 0 for a free-format frame of a stream not yet measured.
    std::size_t size = 0;

    // Frames of one stream share layer, rate and channels; bitrate and padding may change.
    bool sameStream(const ofMpegFrameHeader& other) const {
        return layer == other.layer && rate == other.rate && channels == other.channels &&
               freeFormat == other.freeFormat;
    }
};

// The header at `bytes` (four of them), or nothing when they cannot start a frame.
// freeFormatBytes: the size of the stream's free-format frames without padding, 0 when unknown.
std::optional<ofMpegFrameHeader> ofReadMpegFrameHeader(const unsigned char* bytes, std::size_t freeFormatBytes = 0);
