// Portable 128-bit vectors through the compilers' vector extensions (gcc and
// clang): SSE2 on x86-64, WebAssembly SIMD when the module is built with
// -msimd128. kHaveVectors says whether the target has real vector registers;
// without them the compiler would split every operation into scalars, so
// callers keep a scalar path for that case.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace brelvin::vec {

#if defined(__SSE2__) || defined(__wasm_simd128__)
constexpr bool kHaveVectors = true;
#else
constexpr bool kHaveVectors = false;
#endif

typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));

inline u32x4 load_u32(const void* p) {
  u32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline f32x4 load_f32(const void* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(void* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }
inline void store(void* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }
inline u32x4 splat(uint32_t x) { return u32x4{x, x, x, x}; }
inline f32x4 splat(float x) { return f32x4{x, x, x, x}; }

template <typename To, typename From>
inline To as(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

// Lanes of a where mask (all ones or all zeros per lane) is set, else b.
inline u32x4 select(i32x4 mask, u32x4 a, u32x4 b) {
  u32x4 m = as<u32x4>(mask);
  return (a & m) | (b & ~m);
}
inline f32x4 select(i32x4 mask, f32x4 a, f32x4 b) { return as<f32x4>(select(mask, as<u32x4>(a), as<u32x4>(b))); }

inline bool any(u32x4 v) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(_mm_cmpeq_epi32(as<__m128i>(v), _mm_setzero_si128())) != 0xffff;
#elif defined(__wasm_simd128__)
  return wasm_v128_any_true(as<v128_t>(v));
#else
  return (v[0] | v[1] | v[2] | v[3]) != 0;
#endif
}
inline bool all_equal(u32x4 v, uint32_t x) { return !any(v ^ splat(x)); }

inline f32x4 sqrt(f32x4 v) {
#if defined(__SSE2__)
  return as<f32x4>(_mm_sqrt_ps(as<__m128>(v)));
#elif defined(__wasm_simd128__)
  return as<f32x4>(wasm_f32x4_sqrt(as<v128_t>(v)));
#else
  return f32x4{__builtin_sqrtf(v[0]), __builtin_sqrtf(v[1]), __builtin_sqrtf(v[2]), __builtin_sqrtf(v[3])};
#endif
}

// Truncation toward zero of values known to lie in int range.
inline i32x4 to_int(f32x4 v) { return __builtin_convertvector(v, i32x4); }

}  // namespace brelvin::vec
