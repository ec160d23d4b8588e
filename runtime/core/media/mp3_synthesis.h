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
  float v_[1024] = {};  // the last 16 matrixed vectors, newest at offset_
  int offset_ = 0;
};

}  // namespace brelvin::media::mp3
