// The fixed texts of a player package: its page (player.html), the page's
// style for the chosen player size, and the web server rules for the runtime.
import { bootScript } from "./boot-script";

export type PlayerSize = "fill" | "75" | "50" | "30" | "custom";

const centred = "html,body{margin:0;background:#10120e}body{min-height:100vh;display:grid;place-items:center}";

export function pageStyle(size: PlayerSize, width = 640, height = 360): string {
  if (size === "fill") return "html,body{margin:0;height:100%;background:#10120e}#player{width:100%;height:100%;min-height:100vh}";
  if (size === "custom") return `${centred}#player{width:${String(width)}px;height:${String(height)}px}`;
  return `${centred}#player{width:${size}vw;height:${size}vh}`;
}

// The emulation runtime's page configuration, one member per line.
const runtimeConfig: ReadonlyArray<readonly [string, string]> = [
  ["polyfills", "false"],
  ["favorFlash", "false"],
  ["publicPath", "base"],
  ["splashScreen", "false"],
  ["contextMenu", '"off"'],
  ["letterbox", '"fullscreen"'],
  ["scale", '"showAll"'],
  ["forceScale", "true"],
  ["openUrlMode", '"deny"'],
  ["allowScriptAccess", "false"],
  ["allowNetworking", '"all"'],
  ["backgroundExecutionMode", '"mainThread"'],
];

// Compact JSON in which no "<" can end the script element that holds it.
export function inlineJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, "\\u003c");
}

const indent = (text: string, spaces: string) => text.split("\n").map((line) => spaces + line).join("\n");

// `config` is the package configuration written inline, or the address of
// the playlist file the page reads instead.
export function playerHtml(style: string, config: { inline: unknown } | { address: string }): string {
  const configText = "inline" in config ? inlineJson(config.inline) : JSON.stringify(config.address);
  return [
    "<!doctype html>",
    '<html lang="en">',
    "<head>",
    '  <meta charset="UTF-8" />',
    '  <meta name="viewport" content="width=device-width, initial-scale=1" />',
    '  <link rel="stylesheet" href="./vorureduvi.css" />',
    '  <link rel="icon" href="data:," />',
    `  <style>${style}</style>`,
    "</head>",
    "<body>",
    '  <div id="player"></div>',
    "  <script>",
    '  var BRELVIN_RUNTIME = "./runtime/";',
    "  (function () {",
    '    var base = String(BRELVIN_RUNTIME).replace(/\\/+$/, "") + "/";',
    "    window.BrelvinPlayer = window.BrelvinPlayer || {};",
    "    window.BrelvinPlayer.config = {",
    runtimeConfig.map(([name, value]) => `      ${name}: ${value}`).join(",\n"),
    "    };",
    indent(bootScript(), "    "),
    "  })();",
    "  </script>",
    '  <script src="./vorureduvi.js"></script>',
    "  <script>",
    `  VoruReduvi.create({ container: "#player", config: ${configText} });`,
    "  </script>",
    "</body>",
    "</html>",
  ].join("\n");
}

export const htaccessText = [
  "<IfModule mod_headers.c>",
  '  <FilesMatch "\\.wasm\\.gz$">',
  '    Header set Cache-Control "public, max-age=31536000, immutable"',
  '    Header set Content-Type "application/gzip"',
  "  </FilesMatch>",
  "</IfModule>",
  "",
].join("\n");
