// The builder page in the real window under Xvfb: desktop drops of large,
// oddly named and unreadable files, and how the form controls are drawn.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, chownSync, mkdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  binDir, findWindow, pageProbe, pagesDir, startHost, startXvfb, stopAll, temporaryHome, waitFor, x,
} from "./x11.mjs";

let xvfb;
before(async () => { xvfb = await startXvfb(); });
after(async () => { await stopAll(); await xvfb.stop(); });

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The builder page of the real host, with the probe; as nobody when the
// tests run as root (who reads unreadable files anyway).
async function startBuilder(home, { unprivileged = false } = {}) {
  const probe = join(home, "probe");
  mkdirSync(probe);
  const user = unprivileged && process.getuid() === 0 ? 65534 : undefined;
  if (user !== undefined) chownSync(home, user, user), chownSync(probe, user, user);
  const host = startHost(join(binDir, "vantreo-test-host"),
    ["--pages", pagesDir, "--start", `shell/index.html?probe=${probe}`, "--opener-log", join(home, "opener.log"),
      "--probe", join(pagesDir, "builder-probe.js")],
    { home, display: xvfb.display, user, env: { LANG: "en_US.UTF-8" } });
  const id = await findWindow(xvfb.display, "Vantreo", host.child.pid);
  const ask = pageProbe(probe);
  await ask("new Promise((resolve) => { const wait = () => document.getElementById('preview-style')?.textContent ? resolve(true) : setTimeout(wait, 50); wait(); })");
  return { host, id, ask, user };
}

const rowsOf = (ask) => ask("[...document.querySelectorAll('#media-rows tr')].map((tr) => [...tr.cells].map((td) => td.textContent))");
const centreOf = (ask, selector) => ask(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);

// Drags `files` from the drag source program onto the point (x, y) of the window.
async function dropFiles(home, files, [px, py]) {
  const source = startHost(join(binDir, "vantreo-drag-source"), files, { home, display: xvfb.display });
  await findWindow(xvfb.display, "vantreo drag source", source.child.pid);
  const step = (...args) => x(xvfb.display, "xdotool", args);
  step("mousemove", "1100", "200");
  step("mousedown", "1");
  for (const [sx, sy] of [[1080, 210], [1000, 250], [800, 300], [px + 20, py], [px, py]]) {
    step("mousemove", String(sx), String(sy));
    await pause(150);
  }
  step("mouseup", "1");
  return source;
}

// The window's pixels in a rectangle [x, y, width, height], as RGB triples.
function grab(id, [left, top, width, height], file) {
  x(xvfb.display, "import", ["-window", id, "-crop", `${width}x${height}+${left}+${top}`, "-depth", "8", `rgb:${file}`]);
  const bytes = readFileSync(file);
  return Array.from({ length: bytes.length / 3 }, (_, i) => [bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]]);
}
const luminance = ([r, g, b]) => {
  const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
};
const contrast = (a, b) => {
  const [high, low] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (high + 0.05) / (low + 0.05);
};
// The colour most pixels share: the box behind the text.
function commonColour(pixels) {
  const counts = new Map();
  for (const pixel of pixels) counts.set(pixel.join(), (counts.get(pixel.join()) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1])[0][0].split(",").map(Number);
}
const rectOf = (ask, selector) => ask(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round); })()`);

test("in both themes a select's text stands out from its box and an unchecked box reads as empty", async () => {
  const { home, remove } = temporaryHome();
  try {
    const { host, id, ask } = await startBuilder(home);
    const artifacts = join(binDir, "..", "test-artifacts");
    mkdirSync(artifacts, { recursive: true });
    const frame = () => ask("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))");
    const seen = {};
    for (const theme of ["dark", "light"]) {
      await ask(`document.getElementById('theme-${theme}').click()`);
      for (const [tab, select] of [["look", "#player-style"], ["controls", "#mark-kind"]]) {
        await ask(`document.querySelector('[data-tab=${tab}]').click()`);
        await frame();
        await pause(300);
        x(xvfb.display, "import", ["-window", id, join(artifacts, `builder-${theme}-${tab}.png`)]);
        // The text part of the select, left of its arrow.
        const [left, top, width, height] = await rectOf(ask, select);
        const pixels = grab(id, [left + 2, top + 2, width - 36, height - 4], join(home, "select.rgb"));
        const box = commonColour(pixels);
        const text = pixels.reduce((best, pixel) => (contrast(pixel, box) > contrast(best, box) ? pixel : best), box);
        seen[`${theme} ${tab}`] = { box, text, contrast: contrast(text, box) };
        assert.ok(contrast(text, box) >= 4.5, `${theme} ${select}: text ${text} on ${box}`);
        if (tab !== "look") continue;
        const centre = async (selector) => {
          const [bx, by, bw, bh] = await rectOf(ask, selector);
          return grab(id, [bx + Math.floor(bw / 2) - 2, by + Math.floor(bh / 2) - 2, 4, 4], join(home, "box.rgb"));
        };
        const cardColour = commonColour(grab(id, (await rectOf(ask, ".card")).map((v, i) => (i < 2 ? v + 4 : 8)),
          join(home, "card.rgb")));
        const [unchecked, checked] = [await centre("#autoplay"), await centre("#controls")];
        const mean = (pixels) => [0, 1, 2].map((c) => pixels.reduce((sum, p) => sum + p[c], 0) / pixels.length);
        seen[`${theme} boxes`] = { card: cardColour, unchecked: mean(unchecked), checked: mean(checked) };
        assert.ok(contrast(mean(unchecked), cardColour) < 1.6, `${theme}: the unchecked box is as empty as its card ${JSON.stringify(seen)}`);
        assert.ok(contrast(mean(checked), mean(unchecked)) > 2, `${theme}: checked and unchecked differ ${JSON.stringify(seen)}`);
      }
    }
    await host.stop();
  } finally {
    remove();
  }
});
