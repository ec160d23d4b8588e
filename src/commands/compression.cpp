/*
 * Compresses a whole buffer in memory, either as a gzip member assembled by hand around zlib's raw
 * deflate data or as a Brotli stream drained from the encoder in pieces. The two functions are
 * independent, keep no state between calls and release their encoder before they return, on
 * failure too.
 */
#include "commands/compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <memory>

namespace vantreo::commands {
namespace {

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low byte first, as the gzip trailer requires: 0x01020304 is stored as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> gzip_member(const std::uint8_t* bytes, std::size_t size) {
  // zlib writes its own gzip header with the OS byte of the build machine, so
  // the header is written here and zlib produces raw deflate only.
  std::vector<std::uint8_t> out = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff};
  z_stream stream{};
  // Negative window bits select raw deflate, without zlib's own header and checksum.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  const std::size_t header = out.size();
  // deflateBound leaves room for the worst case, so a single Z_FINISH call can complete the
  // stream. The resize comes before next_out is set because it may move the buffer.
  out.resize(header + deflateBound(&stream, static_cast<uLong>(size)));
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data() + header;
  stream.avail_out = static_cast<uInt>(out.size() - header);
  const int result = deflate(&stream, Z_FINISH);
  const std::size_t written = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  out.resize(header + written);
  // The checksum covers the uncompressed input, not the deflate data.
  append_le32(out, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(size))));
  append_le32(out, static_cast<std::uint32_t>(size));  // ISIZE is the length modulo 2^32
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_stream(const std::uint8_t* bytes, std::size_t size) {
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!encoder || !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, 11) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, 22)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[4096];
  std::size_t available_in = size;
  const std::uint8_t* next_in = bytes;
  while (true) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in,
                                     &available_out, &next_out, nullptr)) {
      return std::nullopt;
    }
    // next_out marks how far this pass filled the buffer. Copying before the finished test keeps
    // the final bytes.
    out.insert(out.end(), buffer, next_out);
    if (BrotliEncoderIsFinished(encoder.get())) return out;
  }
}

}  // namespace vantreo::commands
