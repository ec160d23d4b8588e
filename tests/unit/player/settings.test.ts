import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import {
  clampIndex, explicitSettings, initialSettings, loadPlayerConfig, mergeSettings, startPlaylist,
} from "../../../web/player/settings";
import type { PlayerOptions, PlayerSettings } from "../../../web/player/types";

// What a player ends up with: constructor settings, then the loaded
// configuration merged over them, as the start-up does.
async function settle(options: Partial<PlayerOptions>): Promise<PlayerSettings> {
  const config = await loadPlayerConfig(options);
  return mergeSettings(initialSettings(options), config.settings, options);
}

test("merge of options and configuration", async (t) => {
  const rows: Array<{ name: string; options: Partial<PlayerOptions>; expect: Partial<PlayerSettings> }> = [
    { name: "defaults", options: {},
      expect: { skin: "modern", palette: "azure", mode: "unified", controls: true, volume: 0.8, autoHide: true, centerPlay: true, autoplay: false } },
    { name: "configuration skin", options: { config: { settings: { skin: "vinyl" } } }, expect: { skin: "vinyl" } },
    { name: "option beats configuration", options: { skin: "neon", config: { settings: { skin: "vinyl" } } }, expect: { skin: "neon" } },
    { name: "null option does not override", options: { skin: null as unknown as string, config: { settings: { skin: "vinyl" } } }, expect: { skin: "vinyl" } },
    { name: "configured native mode", options: { config: { settings: { controls: false, mode: "native" } } }, expect: { controls: false, mode: "native" } },
    { name: "configured controls false gives native", options: { config: { settings: { controls: false } } }, expect: { mode: "native" } },
    { name: "option controls false gives native", options: { controls: false }, expect: { mode: "native" } },
    { name: "explicit mode wins over controls", options: { controls: false, mode: "unified" }, expect: { mode: "unified", controls: false } },
    { name: "repeatOne turns loop off", options: { config: { settings: { repeatOne: true, loop: true } } }, expect: { repeatOne: true, loop: false } },
    { name: "option volume over configuration", options: { volume: 0.3, config: { settings: { volume: 0.9 } } }, expect: { volume: 0.3 } },
    { name: "volume clamped", options: { config: { settings: { volume: 4 } } }, expect: { volume: 1 } },
    { name: "watermark option is only an initial value", options: { watermark: { text: "opt" }, config: { settings: { watermark: { text: "cfg" } } } },
      expect: { watermark: { text: "cfg" } } },
    { name: "watermark option kept without one configured", options: { watermark: { text: "opt" }, config: { settings: {} } },
      expect: { watermark: { text: "opt" } } },
    { name: "source only", options: { source: { url: "a.mp4" }, autoplay: true }, expect: { autoplay: true } },
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const settings = await settle(row.options);
      for (const [key, value] of Object.entries(row.expect)) assert.deepEqual(settings[key as keyof PlayerSettings], value, key);
    });
  }
});

test("explicit settings name only present option keys", () => {
  assert.deepEqual(explicitSettings({ skin: "neon", loop: undefined, autoplay: false, watermark: { text: "x" }, ads: [] }), { skin: "neon", autoplay: false });
});

test("configuration from an address", async () => {
  const server = createServer((req, res) => {
    if (req.url === "/ok.json") {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ version: "1.0", playlist: [{ url: "a.mp4", type: "video" }], settings: { controls: false, mode: "native", skin: "arc" } }));
    } else if (req.url === "/bad.json") {
      res.writeHead(200);
      res.end("{ not json");
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  try {
    const options = { config: `${base}/ok.json`, skin: "pro" };
    const config = await loadPlayerConfig(options);
    assert.equal(config.playlist?.length, 1);
    const settings = mergeSettings(initialSettings(options), config.settings, options);
    assert.equal(settings.mode, "native");
    assert.equal(settings.skin, "pro");
    await assert.rejects(loadPlayerConfig({ config: `${base}/missing.json` }), { message: "Playlist failed to load." });
    await assert.rejects(loadPlayerConfig({ config: `${base}/bad.json` }), SyntaxError);
  } finally {
    server.close();
  }
});

test("start playlist and start index", () => {
  const source = { url: "s.mp4" };
  assert.deepEqual(startPlaylist({ playlist: [] }, source), [source]);
  assert.deepEqual(startPlaylist({}, undefined), []);
  assert.equal(startPlaylist({ playlist: [{ url: "a" }, { url: "b" }] }, source).length, 2);
  const rows: Array<[unknown, number, number]> = [[7, 3, 2], [-2, 3, 0], [1, 3, 1], [undefined, 3, 0], ["x", 3, 0], [1.7, 3, 1]];
  for (const [index, length, expected] of rows) assert.equal(clampIndex(index, length), expected, String(index));
});
