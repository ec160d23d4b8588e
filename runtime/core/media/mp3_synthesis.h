// The polyphase synthesis filter bank: 32 subband samples in, 32 PCM samples
// out, per channel and time slot.
#pragma once

namespace brelvin::media::mp3 {

class Synthesis {
 public:
  Synthesis();
  void run(const float subbands[32], float pcm[32]);
  void reset();

 private:
  // The last 16 matrixed vectors, newest at offset_, written twice (at
  // offset_ and offset_ + 1024) so that reading 1024 on never wraps.
  float v_[2048] = {};
  int offset_ = 0;
};

}  // namespace brelvin::media::mp3
