# Cross-compiling the runtime core to wasm32-wasi with Debian's clang-14,
# wasm-ld-14, wasi-libc and libc++-14-dev-wasm32 (headers and libraries in
# their default places, which clang-14 finds for this target by itself).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
# Linking a test program needs the reactor model; compile-only checks suffice.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Float-to-integer conversions that saturate instead of trapping (without
# them every conversion in the rasteriser carries range checks) and bulk
# memory copies: both in every engine since 2021 (Chromium 75+, WebKit 15+).
set(CMAKE_C_FLAGS_INIT "-mnontrapping-fptoint -mbulk-memory -msign-ext")
set(CMAKE_CXX_FLAGS_INIT "-mnontrapping-fptoint -mbulk-memory -msign-ext")
