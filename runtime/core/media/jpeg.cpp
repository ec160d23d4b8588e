#include "media/jpeg.h"

namespace brelvin::media {

JpegResult decode_jpeg(ByteSpan, ByteSpan) { return {nullptr, "JPEG decoding is not built yet"}; }
bool jpeg_size(ByteSpan, int&, int&) { return false; }

}  // namespace brelvin::media
