/*
 * Packs a list of decoder work items into one byte string in list order, with fields after the op
 * and id only where the op needs them.
 */
#include "api/page_decoders.h"

#include "api/records.h"

namespace brelvin::api {

std::string encode_decoder_work(const std::vector<media::PlatformWork>& work) {
  using Op = media::PlatformWork::Op;
  std::string out;
  put_u32(out, uint32_t(work.size()));
  for (const media::PlatformWork& w : work) {
    out += char(w.op);
    put_u32(out, w.id);
    // Flush and close match neither branch, so their records end after the id, five bytes in all.
    if (w.op == Op::open) {
      out += char(w.kind);
      put_u32(out, w.rate);
      out += char(w.channels);
      put_text(out, w.codec);
      put_bytes(out, w.bytes.data(), w.bytes.size());
    } else if (w.op == Op::decode) {
      put_f64(out, double(w.time_us));
      out += char(w.key ? 1 : 0);
      put_bytes(out, w.bytes.data(), w.bytes.size());
    }
  }
  return out;
}

}  // namespace brelvin::api
