import { test } from "node:test";
import assert from "node:assert/strict";
import { runInNewContext } from "node:vm";
import indexPage, { DEMO_MOVIE_KEY } from "../../../web/demo/index-page";
import { PAGE_DEFAULTS } from "../../../web/player/engines/runtime";

// Bytes that cover every base64 ending and a "<" that must not end a script.
const movie = Uint8Array.from([0x43, 0x57, 0x53, 0x0a, 0x3c, 0x2f, ...Array.from({ length: 300 }, (_, i) => (i * 37) & 0xff)]);

function page(): string {
  return indexPage({
    readPage: (key) => {
      assert.equal(key, DEMO_MOVIE_KEY);
      return movie;
    },
  });
}

// The page's script elements in document order: external address or inline text.
function scriptsOf(html: string): { src?: string; text: string }[] {
  return [...html.matchAll(/<script(?: src="([^"]*)")?>([\s\S]*?)<\/script>/g)].map((m) => ({ src: m[1], text: m[2] }));
}

test("the page loads the boot script, the runtime set-up, the player and the create call in order", () => {
  const scripts = scriptsOf(page());
  assert.equal(scripts.length, 4);
  assert.equal(scripts[0].src, "./open-boot.js");
  assert.equal(scripts[1].src, undefined);
  assert.equal(scripts[2].src, "./vorureduvi.js?v=22");
  assert.equal(scripts[3].src, undefined);
});

test("the head and body carry the title, style sheet and the empty player element", () => {
  const html = page();
  assert.match(html, /<meta charset="utf-8">/);
  assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1">/);
  assert.match(html, /<title>Brelvin Flash Web Player<\/title>/);
  assert.match(html, /<link rel="stylesheet" href="\.\/vorureduvi\.css\?v=22">/);
  assert.match(html, /<body>\n<!-- saved from url=\(0013\)about:internet -->\n<div id="player"><\/div>/);
});

test("the runtime set-up prepares the page object and writes both runtime scripts", () => {
  const written: string[] = [];
  const window: Record<string, unknown> = {};
  runInNewContext(scriptsOf(page())[1].text, { window, document: { write: (t: string) => written.push(t) } });
  assert.equal(window.BRELVIN_RUNTIME, "./runtime/");
  // The object comes from another realm: compare its JSON form. The page
  // sets the runtime up as the player does when it loads the runtime itself.
  assert.deepEqual(JSON.parse(JSON.stringify((window.BrelvinPlayer as { config: unknown }).config)),
    { ...PAGE_DEFAULTS, publicPath: "./runtime/" });
  assert.deepEqual(written, [
    '<script src="./runtime/wasm-inline.js"></script>',
    '<script src="./runtime/engine.js"></script>',
  ]);
});

test("a page object the page had before keeps its other members", () => {
  const newest = () => null;
  const window: Record<string, unknown> = { BrelvinPlayer: { newest } };
  runInNewContext(scriptsOf(page())[1].text, { window, document: { write: () => {} } });
  assert.equal((window.BrelvinPlayer as { newest: unknown }).newest, newest);
});

test("the create call plays the embedded movie bytes without fetching demo.swf", () => {
  const created: Record<string, unknown>[] = [];
  runInNewContext(scriptsOf(page())[3].text, {
    atob: (text: string) => Buffer.from(text, "base64").toString("latin1"),
    Uint8Array,
    VoruReduvi: { create: (options: Record<string, unknown>) => created.push(options) },
  });
  assert.equal(created.length, 1);
  const { source, ...options } = created[0] as { source: { data: Uint8Array } } & Record<string, unknown>;
  assert.deepEqual(options, { container: "#player", autoplay: true, controls: true, width: 640, height: 360, volume: 0.8 });
  assert.deepEqual({ ...source, data: [...source.data] }, { title: "Demo", type: "swf", url: "demo.swf", data: [...movie] });
});
