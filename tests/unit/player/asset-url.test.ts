import { test } from "node:test";
import assert from "node:assert/strict";

// Each case loads a fresh copy of the module, as a page does, with the
// document it would see while the script is evaluated.
async function assetUrls(documentLike: { currentScript: { src: string } | null; baseURI: string }, moduleAddress?: string): Promise<string[]> {
  const holder = globalThis as { document?: unknown };
  holder.document = documentLike;
  try {
    const mod = await import(`../../../web/player/asset-url.ts?case=${Math.random()}`);
    if (moduleAddress) mod.setPlayerModuleAddress(moduleAddress);
    return [mod.playerAssetUrl("/runtime/engine.js"), mod.playerAssetUrl("runtime/")];
  } finally {
    delete holder.document;
  }
}

test("the player's own files are found beside the player script", async () => {
  const rows: Array<[string, { currentScript: { src: string } | null; baseURI: string }, string | undefined, string[]]> = [
    ["classic build in a package folder", { currentScript: { src: "http://h/pkg/vorureduvi.js" }, baseURI: "http://h/pkg/player.html" }, undefined,
      ["http://h/pkg/runtime/engine.js", "http://h/pkg/runtime/"]],
    ["classic build opened from disk", { currentScript: { src: "file:///home/u/out/vorureduvi.js" }, baseURI: "file:///home/u/out/player.html" }, undefined,
      ["file:///home/u/out/runtime/engine.js", "file:///home/u/out/runtime/"]],
    ["classic build from a src folder", { currentScript: { src: "http://h/app/src/vorureduvi.js" }, baseURI: "http://h/app/" }, undefined,
      ["http://h/app/runtime/engine.js", "http://h/app/runtime/"]],
    ["classic build without a script element", { currentScript: null, baseURI: "http://h/site/page.html" }, undefined,
      ["http://h/site/runtime/engine.js", "http://h/site/runtime/"]],
    ["module build in assets/", { currentScript: null, baseURI: "vantreo://app/shell/index.html" }, "vantreo://app/assets/player-wCWGMXmk.js",
      ["vantreo://app/runtime/engine.js", "vantreo://app/runtime/"]],
    ["module build with backslashes", { currentScript: null, baseURI: "file:///C:/x/" }, "file:///C:\\pkg\\assets\\player.js",
      ["file:///C:/pkg/runtime/engine.js", "file:///C:/pkg/runtime/"]],
  ];
  for (const [name, doc, moduleAddress, expected] of rows) {
    assert.deepEqual(await assetUrls(doc, moduleAddress), expected, name);
  }
});
