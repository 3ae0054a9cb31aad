// PNG bytes of captured images: the worker's own writer for 8- and 16-bit
// grey rasters (stored deflate blocks, no compression: one pass over the
// pixels), and native bitmaps, whose plain grey forms take the same writer
// and whose others go to the platform's encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "twain_abi.h"

namespace twain_worker {

class DibEncoder;
class GlobalMem;

// pixels: rows from the top, packed; one byte per sample at depth 8, two
// (low byte first) at depth 16. Empty when a side is 0, the depth is neither
// 8 nor 16, or fewer bytes are given than the image needs.
std::vector<std::uint8_t> encode_gray_png(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels,
                                          std::size_t pixelBytes, int bitDepth);

// A native-transfer bitmap (BITMAPINFOHEADER, masks, colour table, rows) in a
// global block, checked against the block's size before any pixel is read.
std::vector<std::uint8_t> dib_to_png(GlobalMem& memory, TW_HANDLE bitmap, DibEncoder& encoder);

// The same, over bytes at hand (the fuzzer's and the tests' entry).
std::vector<std::uint8_t> dib_bytes_to_png(const std::uint8_t* dib, std::size_t size, DibEncoder& encoder);

// The stored deflate stream and the chunk checksum, for the tests.
std::vector<std::uint8_t> zlib_store(const std::uint8_t* data, std::size_t size);
std::uint32_t png_crc32(const std::uint8_t* data, std::size_t size);

// Images above this many pixel bytes are refused. The worker is a 32-bit
// process: 2 GiB of address space, parts of it taken by the system, the
// TWAIN source and its own heap, and a capture holds its pixels and their
// PNG (stored, about as large) at once, each in one piece.
inline constexpr std::uint64_t kMaxImageBytes = 256ull << 20;

}  // namespace twain_worker
