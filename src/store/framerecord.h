// The compressed frame record: the bytes of one compressed picture as frame
// stores keep them (the Pic field), little-endian:
//
//   offset  size  field
//   0       2     "CL"
//   2       2     codec: 0 Windows Media Video 9 (stores in the Jet format),
//                 1 H.264 (the records we write)
//   4       4     N, the length of the compressed data, 1 ... 165535
//   8       44    the capture format's 40-byte BITMAPINFOHEADER and the 4 bytes
//                 after it (for Windows Media Video 9: the codec's sequence
//                 header, which the decoder needs as extradata)
//   52      N     the compressed picture
//
// Our H.264 records carry an IDR picture (with its SPS and PPS) at the first
// record after every restart of the compressor and at every 10th record, and
// P pictures referring only to earlier records in between.
#pragma once

#include "core/error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvalo {

enum class RecordCodec : std::uint16_t { Wmv3 = 0, H264 = 1 };

inline constexpr std::size_t kRecordHeaderSize = 52;
inline constexpr std::size_t kRecordFormatOffset = 8;
inline constexpr std::size_t kRecordFormatSize = 44;
inline constexpr std::uint32_t kRecordMaxData = 165535;
// The largest picture a record may describe, in pixels each way.
inline constexpr int kRecordMaxSide = 4096;

using RecordFormatBlock = std::array<std::uint8_t, kRecordFormatSize>;

// A parsed record; the spans point into the bytes given to parseFrameRecord.
struct FrameRecord {
    RecordCodec codec = RecordCodec::H264;
    std::span<const std::uint8_t> formatBlock; // 44 bytes
    std::span<const std::uint8_t> data;        // N bytes
    int width = 0;                             // from the format block
    int height = 0;                            // rows, positive
};

// Checks and splits a record. Refuses records shorter than 52 bytes, other
// magic, an unknown codec, N outside 1 ... 165535, N running past the end and
// picture sizes outside 1 ... 4096. Bytes after the N data bytes are ignored.
std::optional<FrameRecord> parseFrameRecord(std::span<const std::uint8_t> bytes, Error* error);

// The record of `data`; empty when N would be out of range.
std::vector<std::uint8_t> buildFrameRecord(RecordCodec codec, const RecordFormatBlock& format,
                                           std::span<const std::uint8_t> data);

// Whether decoding may start at this record: an H.264 record holding an IDR
// picture, or a Windows Media Video 9 intra picture.
bool recordIsKeyFrame(const FrameRecord& record);

} // namespace orvalo
