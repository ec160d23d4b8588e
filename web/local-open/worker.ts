// The converter's worker, served from assets/: ffmpeg.wasm's own message loop.
// It is reached through a plain script so that the type checker never loads the
// worker's declarations, which replace the page's DOM library with the
// worker one for the whole program.
import "./ffmpeg-worker.js";
