// Writes the demo page: the reference for embedding the classic player build by
// hand. The demo movie travels inside the page as base64, taken from the built
// movie itself, so the page and media/demo.swf always hold the same bytes.
import { Buffer } from "node:buffer";

export interface PageReader {
  readPage: (key: string) => Uint8Array;
}

export const DEMO_MOVIE_KEY = "/media/demo.swf";

// The runtime's page object must be ready before engine.js runs, and engine.js
// must be registered before vorureduvi.js creates the player, so both runtime
// scripts are written into the document while it is still being parsed.
const runtimeSetup = `window.BRELVIN_RUNTIME = "./runtime/";
(function () {
  var folder = window.BRELVIN_RUNTIME;
  if (folder.charAt(folder.length - 1) !== "/") folder += "/";
  var runtime = window.BrelvinPlayer = window.BrelvinPlayer || {};
  runtime.config = {
    polyfills: false,
    favorFlash: false,
    publicPath: folder,
    splashScreen: false,
    contextMenu: "off",
    letterbox: "fullscreen",
    scale: "showAll",
    forceScale: true,
    openUrlMode: "deny",
    allowScriptAccess: false,
    allowNetworking: "all",
    backgroundExecutionMode: "mainThread"
  };
  document.write('<script src="' + folder + 'wasm-inline.js"><\\/script>');
  document.write('<script src="' + folder + 'engine.js"><\\/script>');
})();`;

function playerSetup(movieBase64: string): string {
  return `(function () {
  var text = atob("${movieBase64}");
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  VoruReduvi.create({
    container: "#player",
    autoplay: true,
    controls: true,
    width: 640,
    height: 360,
    volume: 0.8,
    source: { title: "Demo", type: "swf", url: "demo.swf", data: bytes }
  });
})();`;
}

export function demoPage(movie: Uint8Array): string {
  const movieBase64 = Buffer.from(movie.buffer, movie.byteOffset, movie.byteLength).toString("base64");
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Brelvin Flash Web Player</title>
<link rel="stylesheet" href="./vorureduvi.css?v=22">
<style>
html, body { height: 100%; margin: 0; background: #202124; }
body { display: grid; place-items: center; }
#player { max-width: calc(100vw - 24px); }
</style>
</head>
<body>
<!-- saved from url=(0013)about:internet -->
<div id="player"></div>
<script src="./open-boot.js"></script>
<script>
${runtimeSetup}
</script>
<script src="./vorureduvi.js?v=22"></script>
<script>
${playerSetup(movieBase64)}
</script>
</body>
</html>
`;
}

export default function indexPage({ readPage }: PageReader): string {
  return demoPage(readPage(DEMO_MOVIE_KEY));
}
