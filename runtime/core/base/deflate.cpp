// DEFLATE with a hash-chain LZ77 matcher and Huffman codes fitted to its output.
#include "base/deflate.h"

#include <algorithm>

namespace brelvin {

namespace {

// Bits go out least significant first; Huffman codes most significant first.
class BitWriter {
 public:
  // Bytes are appended after whatever `out` already holds, which is how zlib_deflate puts its two
  // header bytes first. Only a reference is kept, so the vector must outlive the writer.
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  // Pads a partly filled byte with zero bits; on a byte boundary it adds nothing. put calls it at
  // the eighth bit, and compress_block calls it once more at the end, since the last bits would
  // otherwise stay in byte_.
  void flush() {
    if (used_) out_.push_back(byte_);
    byte_ = 0;
    used_ = 0;
  }

 private:
  void put(uint32_t bit) {
    byte_ |= static_cast<uint8_t>(bit << used_);
    if (++used_ == 8) flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of RFC 1951 section 3.2.6.
void literal_length(BitWriter& w, uint32_t symbol) {
  // fixed_length must give the same bit counts as these branches, or the cost comparison in
  // compress_block goes wrong. The end marker 256 comes out as seven zero bits.
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

// Entry l belongs to symbol 257 + l: the shortest length it covers, with the offset from it sent
// in kLengthExtra[l] bits.
const uint16_t kLengthBase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                  193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};


constexpr uint32_t kWindow = 32768;
constexpr uint32_t kMinMatch = 3, kMaxMatch = 258;
constexpr int kHashBits = 15;
// How many earlier places with the same 3-byte prefix are tried: a bound on
// the time per byte (trial and error: longer chains gain little on script data).
constexpr int kMaxChain = 64;

// Reads three bytes, so callers first check that they exist. Only the low five bits of p[0]
// survive the mask, so different prefixes can share a hash; lz77 compares the real bytes, and a
// collision costs just a wasted try.
uint32_t hash3(const uint8_t* p) { return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1); }

// A literal (distance 0) or a match of `value` bytes `distance` back.
struct Token {
  uint16_t value;
  // Ranges from 1 to 32768 for a match, which fits 16 bits; 0 is free to mark a literal.
  uint16_t distance;
};

// Greedy matcher: at each position it takes the longest match found, or else one literal. head
// holds the newest position for each hash and prev links a position to the one before it with the
// same hash, so a chain runs from newest to oldest and ends at -1.
std::vector<Token> lz77(ByteSpan in) {
  std::vector<Token> tokens;
  std::vector<int32_t> head(1u << kHashBits, -1), prev(in.size, -1);
  const uint8_t* p = in.data;
  size_t n = in.size;
  auto insert = [&](size_t at) {
    // The last two positions have no full 3-byte prefix to hash.
    if (at + kMinMatch > n) return;
    uint32_t h = hash3(p + at);
    prev[at] = head[h];
    head[h] = static_cast<int32_t>(at);
  };
  size_t at = 0;
  while (at < n) {
    uint32_t best = 0, best_distance = 0;
    if (at + kMinMatch <= n) {
      int32_t candidate = head[hash3(p + at)];
      uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, n - at));
      // Candidates only get older along the chain, so the first one outside the window ends the
      // search. The sign test has to come first, because -1 is no position.
      for (int chain = 0; candidate >= 0 && chain < kMaxChain && at - candidate <= kWindow; ++chain) {
        // The compared run may reach past `at` into the bytes being matched, which the format
        // allows: "aaaaaa" becomes the literal a and a match of length 5 at distance 1.
        uint32_t length = 0;
        while (length < limit && p[candidate + length] == p[at + length]) ++length;
        // Strictly longer, so among equal lengths the nearest one wins, and a smaller distance
        // never needs more extra bits.
        if (length > best) {
          best = length;
          best_distance = static_cast<uint32_t>(at - candidate);
          if (length == limit) break;
        }
        candidate = prev[candidate];
      }
    }
    if (best >= kMinMatch) {
      tokens.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(best_distance)});
      // Every position the match covers is entered, so that later matches can start inside it.
      for (uint32_t i = 0; i < best; ++i) insert(at + i);
      at += best;
    } else {
      tokens.push_back({p[at], 0});
      insert(at);
      ++at;
    }
  }
  return tokens;
}

int length_index(uint32_t length) {
  // Searches down for the last base not above the length, which must be at least 3 for the loop to
  // stop. Length 20 gives index 12 (base 19), sent as symbol 269 with the value 1 in two extra
  // bits. 258 finds its own entry, with no extra bits.
  int l = 28;
  while (kLengthBase[l] > length) --l;
  return l;
}

int distance_index(uint32_t distance) {
  // Same search for distances, which must be at least 1: distance 100 gives index 13 (base 97),
  // with the value 3 in five extra bits.
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  return d;
}

// Huffman code lengths for these symbol counts, none longer than `limit`:
// while the longest is too long, the counts are halved (staying above zero),
// which flattens the tree. Fewer than two symbols in use get two codes of
// one bit, so that every code is complete.
std::vector<uint8_t> code_lengths(std::vector<uint32_t> counts, int limit) {
  std::vector<uint8_t> lengths(counts.size(), 0);
  int used = 0;
  for (uint32_t c : counts) used += c > 0;
  // A tree with a single leaf would give it depth 0, which reads as "unused". Input without
  // matches ends up here with its distance counts, and distance symbols 0 and 1 get the two codes.
  if (used < 2) {
    size_t given = 0;
    for (size_t i = 0; i < counts.size() && given < 2; ++i) {
      if (counts[i] > 0) lengths[i] = 1, ++given;
    }
    for (size_t i = 0; i < counts.size() && given < 2; ++i) {
      if (lengths[i] == 0) lengths[i] = 1, ++given;
    }
    return lengths;
  }
  // Each round builds the whole tree again from the current counts. It ends because halving drives
  // the counts towards 1, where the tree is balanced: 286 equal symbols need at most 9 bits and 19
  // need at most 5, within the limits of 15 and 7.
  for (;;) {
    struct Node {
      uint64_t weight;
      int parent;
    };
    std::vector<Node> nodes;
    std::vector<int> leaf_of(counts.size(), -1);
    using Entry = std::pair<uint64_t, int>;
    std::vector<Entry> heap;
    for (size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] == 0) continue;
      leaf_of[i] = static_cast<int>(nodes.size());
      heap.push_back({counts[i], static_cast<int>(nodes.size())});
      nodes.push_back({counts[i], -1});
    }
    // The standard heap keeps its largest entry on top, so the reversed comparison brings up the
    // lightest. Equal weights are decided by node index, which makes the output repeatable.
    auto lighter = [](const Entry& a, const Entry& b) { return a > b; };
    std::make_heap(heap.begin(), heap.end(), lighter);
    while (heap.size() > 1) {
      std::pop_heap(heap.begin(), heap.end(), lighter);
      Entry a = heap.back();
      heap.pop_back();
      std::pop_heap(heap.begin(), heap.end(), lighter);
      Entry b = heap.back();
      heap.pop_back();
      const int joined = static_cast<int>(nodes.size());
      nodes.push_back({a.first + b.first, -1});
      nodes[a.second].parent = joined;
      nodes[b.second].parent = joined;
      heap.push_back({a.first + b.first, joined});
      std::push_heap(heap.begin(), heap.end(), lighter);
    }
    // Parents come after their children, so depths fill in from the root down.
    std::vector<int> depth(nodes.size(), 0);
    // The root is the last node and keeps depth 0. Counts 1, 1, 2 make leaves 0 to 2, node 3
    // joining 0 and 1, and root 4; the depths come out as 2, 2, 1.
    for (int i = static_cast<int>(nodes.size()) - 2; i >= 0; --i) depth[i] = depth[nodes[i].parent] + 1;
    int longest = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
      lengths[i] = leaf_of[i] < 0 ? 0 : static_cast<uint8_t>(depth[leaf_of[i]]);
      longest = std::max<int>(longest, lengths[i]);
    }
    if (longest <= limit) return lengths;
    // Rounding up keeps a count of 1 at 1, so no symbol in use loses its code.
    for (uint32_t& c : counts) c = c == 0 ? 0 : (c + 1) / 2;
  }
}

// Canonical codes from code lengths (RFC 1951 section 3.2.2).
std::vector<uint16_t> canonical_codes(const std::vector<uint8_t>& lengths) {
  uint16_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) ++count[l];
  // Symbols without a code must not shift the first code of length 1.
  count[0] = 0;
  uint16_t code = 0;
  // The first code of each length follows the last one of the length before, with a zero bit
  // appended. Lengths 1, 2, 2 give next[1] = 0 and next[2] = 2, so the codes are 0, 10 and 11.
  for (int bits = 1; bits < 16; ++bits) next[bits] = code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  }
  return codes;
}

const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A code-length symbol with its extra bits.
struct LengthSymbol {
  uint8_t symbol;
  uint8_t extra;
};

// The code lengths run-length coded: 16 repeats the last length 3-6 times,
// 17 and 18 give 3-10 and 11-138 zeros.
std::vector<LengthSymbol> run_lengths(const std::vector<uint8_t>& lengths) {
  std::vector<LengthSymbol> out;
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
    if (lengths[i] == 0 && run >= 3) {
      run = std::min<size_t>(run, 138);
      if (run >= 11) out.push_back({18, static_cast<uint8_t>(run - 11)});
      else out.push_back({17, static_cast<uint8_t>(run - 3)});
    } else if (lengths[i] != 0 && run >= 4) {
      // One plain length plus at most six repeats. Nine 8s become 8, then 16 with extra 3, and the
      // remaining two are written as plain 8s.
      run = std::min<size_t>(run, 7);
      out.push_back({lengths[i], 0});
      out.push_back({16, static_cast<uint8_t>(run - 4)});
    } else {
      // Too short to code as a run: one length is written and the rest is measured again on the
      // next pass.
      run = 1;
      out.push_back({lengths[i], 0});
    }
    i += run;
  }
  return out;
}

const int kLengthSymbolExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

struct Codes {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
};

Codes codes_for(std::vector<uint32_t> counts, int limit) {
  Codes c;
  c.lengths = code_lengths(std::move(counts), limit);
  c.codes = canonical_codes(c.lengths);
  return c;
}

// Writes a match with the fixed codes, where the distance symbol is a plain 5-bit number. The
// order is set by the format: length symbol, its extra bits, distance symbol, its extra bits.
void match(BitWriter& w, uint32_t length, uint32_t distance) {
  const int l = length_index(length);
  literal_length(w, 257 + l);
  w.bits(length - kLengthBase[l], kLengthExtra[l]);
  const int d = distance_index(distance);
  w.code(d, 5);
  w.bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

uint8_t fixed_length(uint32_t symbol) { return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8; }

// One last block: dynamic Huffman codes fitted to the tokens, or the fixed
// codes where their table would cost more than it saves (short inputs).
void compress_block(ByteSpan in, BitWriter& w) {
  const std::vector<Token> tokens = lz77(in);
  std::vector<uint32_t> literal_counts(286, 0), distance_counts(30, 0);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      ++literal_counts[t.value];
    } else {
      ++literal_counts[257 + length_index(t.value)];
      ++distance_counts[distance_index(t.distance)];
    }
  }
  // The end-of-block marker is written once in either form. Its count also gives it a code, so
  // literal_used never drops below 257.
  literal_counts[256] = 1;
  const Codes literals = codes_for(literal_counts, 15);
  const Codes distances = codes_for(distance_counts, 15);
  size_t literal_used = 286, distance_used = 30;
  while (literal_used > 257 && literals.lengths[literal_used - 1] == 0) --literal_used;
  while (distance_used > 1 && distances.lengths[distance_used - 1] == 0) --distance_used;
  // Both tables are joined before run-length coding, so a run may cross from the literal lengths
  // into the distance lengths.
  std::vector<uint8_t> all(literals.lengths.begin(), literals.lengths.begin() + literal_used);
  all.insert(all.end(), distances.lengths.begin(), distances.lengths.begin() + distance_used);
  const std::vector<LengthSymbol> header = run_lengths(all);
  std::vector<uint32_t> header_counts(19, 0);
  for (const LengthSymbol& s : header) ++header_counts[s.symbol];
  // At most 7 bits, because each of these lengths is stored in a 3-bit field.
  const Codes lengths_code = codes_for(header_counts, 7);
  size_t order_used = 19;
  while (order_used > 4 && lengths_code.lengths[kCodeLengthOrder[order_used - 1]] == 0) --order_used;

  // The extra bits are the same either way; only the codes and the table differ.
  uint64_t fixed_bits = 0, dynamic_bits = 14 + 3 * order_used;
  // Adds to the 14 bits of the three size fields and 3 bits for each code-length entry sent.
  for (const LengthSymbol& s : header) dynamic_bits += lengths_code.lengths[s.symbol] + kLengthSymbolExtra[s.symbol];
  for (size_t i = 0; i < 286; ++i) {
    fixed_bits += uint64_t{literal_counts[i]} * fixed_length(static_cast<uint32_t>(i));
    dynamic_bits += uint64_t{literal_counts[i]} * literals.lengths[i];
  }
  for (size_t i = 0; i < 30; ++i) {
    fixed_bits += uint64_t{distance_counts[i]} * 5;
    dynamic_bits += uint64_t{distance_counts[i]} * distances.lengths[i];
  }

  w.bits(1, 1);  // the last block
  // A tie goes to the fixed codes. Empty input also lands here: three header bits and the 7-bit
  // end marker, padded to two bytes.
  if (fixed_bits <= dynamic_bits) {
    w.bits(1, 2);
    for (const Token& t : tokens) {
      if (t.distance == 0) literal_length(w, t.value);
      else match(w, t.value, t.distance);
    }
    literal_length(w, 256);
    w.flush();
    return;
  }
  w.bits(2, 2);
  // The three sizes are stored less their minimums of 257, 1 and 4, and a decoder needs them
  // before the tables that follow.
  w.bits(static_cast<uint32_t>(literal_used - 257), 5);
  w.bits(static_cast<uint32_t>(distance_used - 1), 5);
  w.bits(static_cast<uint32_t>(order_used - 4), 4);
  for (size_t i = 0; i < order_used; ++i) w.bits(lengths_code.lengths[kCodeLengthOrder[i]], 3);
  for (const LengthSymbol& s : header) {
    w.code(lengths_code.codes[s.symbol], lengths_code.lengths[s.symbol]);
    w.bits(s.extra, kLengthSymbolExtra[s.symbol]);
  }
  auto symbol = [&](const Codes& c, uint32_t s) { w.code(c.codes[s], c.lengths[s]); };
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      symbol(literals, t.value);
      continue;
    }
    const int l = length_index(t.value);
    symbol(literals, 257 + l);
    w.bits(t.value - kLengthBase[l], kLengthExtra[l]);
    const int d = distance_index(t.distance);
    symbol(distances, d);
    w.bits(t.distance - kDistanceBase[d], kDistanceExtra[d]);
  }
  symbol(literals, 256);
  w.flush();
}

}  // namespace

std::vector<uint8_t> raw_deflate(ByteSpan input) {
  std::vector<uint8_t> out;
  BitWriter w(out);
  compress_block(input, w);
  return out;
}

std::vector<uint8_t> zlib_deflate(ByteSpan input) {
  // Read as one big-endian number, the two bytes must be a multiple of 31, so neither can be
  // changed alone.
  std::vector<uint8_t> out = {0x78, 0x9C};  // 32K window, default level
  BitWriter w(out);
  compress_block(input, w);
  // Adler-32 over the uncompressed input. Reducing at every step keeps both sums below 65536, so
  // they pack into one 32-bit word; empty input gives 1.
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < input.size; ++i) {
    a = (a + input.data[i]) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = b << 16 | a;
  // The checksum goes out most significant byte first, directly into `out`; this relies on
  // compress_block having flushed its last partial byte.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

}  // namespace brelvin
