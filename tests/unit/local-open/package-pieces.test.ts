import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { encodeBase64Chunks, isEmbeddable, localBytesPieces, localBytesScript } from "../../../web/local-open/local-bytes.ts";
import { inlineJson, pageStyle, playerHtml } from "../../../web/local-open/package-page.ts";
import { encodeBase64, joinOutputPath } from "../../../web/shell/package-write.ts";
import { packageAddress } from "../../../web/local-open/package-paths.ts";

test("output paths take the folder's separator throughout", () => {
  const cases: Array<[string, string, string]> = [
    ["D:\\Out\\", "media/a.swf", "D:\\Out\\media\\a.swf"],
    ["C:/out/", "runtime/engine.js", "C:/out/runtime/engine.js"],
    ["/home/u/out//", "runtime/local-bytes.js", "/home/u/out/runtime/local-bytes.js"],
    ["C:/mixed\\dir/\\", "runtime/engine.js", "C:/mixed\\dir\\runtime\\engine.js"],
  ];
  for (const [folder, relative, expected] of cases) assert.equal(joinOutputPath(folder, relative), expected);
});

test("both base64 encoders equal the standard base64 of the whole, across slice edges", () => {
  for (const size of [0, 1, 2, 3, 16383, 16384, 16385, 24575, 24576, 24577, 100_003]) {
    const bytes = new Uint8Array(randomBytes(size));
    const expected = Buffer.from(bytes).toString("base64");
    assert.equal(encodeBase64(bytes), expected, `encodeBase64, ${size} bytes`);
    assert.equal(encodeBase64Chunks(bytes), expected, `encodeBase64Chunks, ${size} bytes`);
  }
});

test("the embed rule takes SWF, FLV and F4V in any letter case", () => {
  const cases: Array<[string, boolean]> = [
    ["a.swf", true], ["B.FLV", true], ["c.F4v", true], ["clip.mp4", false], ["swf", false], ["a.swf.mp4", false],
  ];
  for (const [name, embeds] of cases) assert.equal(isEmbeddable(name), embeds, name);
});

test("the local bytes script: one line, entries in order, the same text whether made whole or in pieces", async () => {
  assert.equal(localBytesScript([]), "window.BRELVIN_BYTES={};");
  const bytes = new Uint8Array(randomBytes(5_000_000));
  const table = [{ key: "media/\"odd\".swf", base64: encodeBase64Chunks(bytes) }, { key: "brelvin.wasm.gz", base64: "AAEC" }];
  const whole = localBytesScript(table);
  assert.ok(whole.startsWith('window.BRELVIN_BYTES={"media/\\"odd\\".swf":"') && whole.endsWith(',"brelvin.wasm.gz":"AAEC"};'));
  const blobs = [{ key: table[0].key, blob: new Blob([bytes]) }, { key: "brelvin.wasm.gz", blob: new Blob([new Uint8Array([0, 1, 2])]) }];
  let pieced = "";
  for await (const piece of localBytesPieces(blobs)) pieced += piece;
  assert.equal(pieced, whole);
  let empty = "";
  for await (const piece of localBytesPieces([])) empty += piece;
  assert.equal(empty, "window.BRELVIN_BYTES={};");
});

test("page style per player size", () => {
  const centred = "html,body{margin:0;background:#10120e}body{min-height:100vh;display:grid;place-items:center}";
  const cases: Array<[Parameters<typeof pageStyle>, string]> = [
    [["fill"], "html,body{margin:0;height:100%;background:#10120e}#player{width:100%;height:100%;min-height:100vh}"],
    [["75"], `${centred}#player{width:75vw;height:75vh}`],
    [["30"], `${centred}#player{width:30vw;height:30vh}`],
    [["custom", 800.5, 450], `${centred}#player{width:800.5px;height:450px}`],
  ];
  for (const [args, expected] of cases) assert.equal(pageStyle(...args), expected);
});

test("the page: exact lines, and no text of the configuration can end its script", () => {
  const config = { playlist: [{ title: "</script><!--<script>", url: "media/a.swf" }] };
  const html = playerHtml("S", { inline: config });
  const lines = html.split("\n");
  assert.deepEqual(lines.slice(0, 11), [
    "<!doctype html>", '<html lang="en">', "<head>", '  <meta charset="UTF-8" />',
    '  <meta name="viewport" content="width=device-width, initial-scale=1" />',
    '  <link rel="stylesheet" href="./vorureduvi.css" />', '  <link rel="icon" href="data:," />', "  <style>S</style>",
    "</head>", "<body>", '  <div id="player"></div>',
  ]);
  assert.deepEqual(lines.slice(-6), ['  <script src="./vorureduvi.js"></script>', "  <script>",
    `  VoruReduvi.create({ container: "#player", config: ${inlineJson(config)} });`, "  </script>", "</body>", "</html>"]);
  assert.ok(!inlineJson(config).includes("<"));
  assert.deepEqual(JSON.parse(inlineJson(config)), config);
  assert.equal(html.split("</script>").length - 1, 3);
  assert.ok(!html.endsWith("\n"));
  assert.ok(playerHtml("S", { address: "./playlist.json" }).includes('config: "./playlist.json" });'));
});

test("package addresses escape only what a browser would misread", () => {
  assert.equal(packageAddress("media/clip 1.mp4"), "media/clip 1.mp4");
  assert.equal(packageAddress("media/100% #1?.swf"), "media/100%25 %231%3F.swf");
});
