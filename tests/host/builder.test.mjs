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
async function startBuilder(home, { unprivileged = false, files = [] } = {}) {
  const probe = join(home, "probe");
  mkdirSync(probe);
  const user = unprivileged && process.getuid() === 0 ? 65534 : undefined;
  if (user !== undefined) for (const path of [home, probe]) chownSync(path, user, user);
  const host = startHost(join(binDir, "vantreo-test-host"),
    ["--pages", pagesDir, "--start", `shell/index.html?probe=${probe}`, "--opener-log", join(home, "opener.log"),
      "--probe", join(pagesDir, "builder-probe.js"), "--", ...files],
    { home, display: xvfb.display, user, env: { LANG: "en_US.UTF-8" } });
  const id = await findWindow(xvfb.display, "Vantreo", host.child.pid);
  const ask = pageProbe(probe);
  await ask("new Promise((resolve) => { const wait = () => document.getElementById('preview-style')?.textContent ? resolve(true) : setTimeout(wait, 50); wait(); })");
  return { host, id, ask, user };
}

const rowsOf = (ask) => ask("[...document.querySelectorAll('#media-rows tr')].map((tr) => [...tr.cells].map((td) => td.textContent))");
const centreOf = (ask, selector) => ask(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);

// Drags `files` from the drag source program onto the point (x, y) of the
// window. The button is released only once the page has seen the drag over
// its zone: a source lets go with the last answer the window gave it, and on
// a loaded machine the answer to the first positions is still "not here".
async function dropFiles(home, ask, files, [px, py]) {
  const source = startHost(join(binDir, "vantreo-drag-source"), files, { home, display: xvfb.display });
  await findWindow(xvfb.display, "vantreo drag source", source.child.pid);
  const step = (...args) => x(xvfb.display, "xdotool", args);
  step("mousemove", "1100", "200");
  step("mousedown", "1");
  for (const [sx, sy] of [[1080, 210], [1000, 250], [800, 300], [px + 20, py], [px, py]]) {
    step("mousemove", String(sx), String(sy));
    await pause(150);
  }
  let nudge = 0;
  await waitFor("the drag over the drop zone", async () => {
    if (await ask("document.getElementById('drop-zone').classList.contains('drag-over')")) return true;
    step("mousemove", String(px + (++nudge % 2)), String(py));
    return false;
  });
  // One more position after the page accepted, so the source holds that answer.
  step("mousemove", String(px + 1), String(py));
  await pause(300);
  step("mousemove", String(px), String(py));
  await pause(300);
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

// Where the window's point (x, y) lies on the screen.
function onScreen(id, [px, py]) {
  const info = x(xvfb.display, "xwininfo", ["-id", id]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return [field("Absolute upper-left X") + px, field("Absolute upper-left Y") + py];
}
const waitForRows = (ask, count) => waitFor(`${count} rows`, async () => {
  const rows = await rowsOf(ask);
  return rows.length >= count ? rows : undefined;
});

test("a 3 GB drop joins the list at once while the window answers clicks; # and ? stay in names and types", async (t) => {
  const { home, remove } = temporaryHome();
  try {
    const paths = ["big.mp4", "game #2.swf", "what?.flv", "Episode #1.mp4"].map((name) => join(home, name));
    writeFileSync(paths[0], "");
    truncateSync(paths[0], 3 * 2 ** 30);  // sparse: a whole read would take minutes
    writeFileSync(paths[1], Buffer.from([0x46, 0x57, 0x53, 0x0a, 0x15, 0, 0, 0, 0x30, 0x0a, 0x00, 0xa0, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00]));
    writeFileSync(paths[2], Buffer.from("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", "latin1"));
    writeFileSync(paths[3], Buffer.alloc(64));
    const { host, id, ask } = await startBuilder(home);
    const tab = onScreen(id, await centreOf(ask, "[data-tab=look]"));
    const source = await dropFiles(home, ask, paths, onScreen(id, await centreOf(ask, "#drop-zone")));
    const dropped = Date.now();
    // The drag source holds the pointer until it has seen its own release; a
    // click sent before then would reach the source, not the window.
    await waitFor("the drop to reach the page", async () =>
      !(await ask("document.getElementById('drop-zone').classList.contains('drag-over')")));
    x(xvfb.display, "xdotool", ["mousemove", String(tab[0]), String(tab[1]), "click", "1"]);
    const rows = await waitForRows(ask, 4);
    t.diagnostic(`four rows ${Date.now() - dropped} ms after the drop`);
    assert.deepEqual(rows.map(([name, type]) => [name, type]),
      [["big.mp4", "video"], ["game #2.swf", "swf"], ["what?.flv", "flv"], ["Episode #1.mp4", "video"]]);
    assert.equal(rows[0][2], "Ready to preview");
    assert.equal(rows[3][2], "Ready to preview", "an MP4 is not converted");
    assert.ok(["Ready to preview", "The shell can try this file."].includes(rows[2][2]), `the FLV is probed: ${rows[2][2]}`);
    assert.equal(await ask("document.querySelector('[data-tab=look]').classList.contains('is-active')"), true,
      "the click on the Layout tab was answered");
    await source.stop();
    await host.stop();
  } finally {
    remove();
  }
});

test("of three dropped files the unreadable middle one is named, the others added; the highlight always clears", async () => {
  const { home, remove } = temporaryHome();
  try {
    const { host, id, ask, user } = await startBuilder(home, { unprivileged: true });
    const paths = ["first.mp4", "secret.mp4", "last.mp4"].map((name) => join(home, name));
    for (const path of paths) writeFileSync(path, Buffer.alloc(32));
    chmodSync(paths[1], 0o000);
    const folder = join(home, "clips");
    mkdirSync(folder);
    if (user !== undefined) for (const path of [...paths, folder]) chownSync(path, user, user);
    const zone = onScreen(id, await centreOf(ask, "#drop-zone"));
    const highlighted = () => ask("document.getElementById('drop-zone').classList.contains('drag-over')");

    const source = await dropFiles(home, ask, paths, zone);
    assert.deepEqual((await waitForRows(ask, 2)).map(([name]) => name), ["first.mp4", "last.mp4"]);
    const seen = await waitFor("the note", async () => {
      const texts = await ask("window.__statusSeen");
      return texts.some((text) => text.includes("secret.mp4")) ? texts : undefined;
    });
    if (user !== undefined) {
      assert.ok(seen.includes("secret.mp4 can't be read and was not added: Permission denied (os error 13)"), seen.join("\n"));
    }
    assert.equal(await highlighted(), false, "the drop zone's highlight clears");
    await source.stop();

    const folderSource = await dropFiles(home, ask, [folder], zone);
    await waitFor("the folder's note", async () => (await ask("window.__statusSeen")).includes("clips is a folder and was not added."));
    assert.equal(await highlighted(), false, "the highlight clears after a folder too");
    assert.equal((await rowsOf(ask)).length, 2);
    await folderSource.stop();
    await host.stop();
  } finally {
    remove();
  }
});

test("files named when the program starts join the media list once the page is ready for them", async () => {
  const { home, remove } = temporaryHome();
  try {
    writeFileSync(join(home, "intro.flv"), Buffer.from("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", "latin1"));
    writeFileSync(join(home, "clip #1.mp4"), Buffer.alloc(64));
    const { host, ask } = await startBuilder(home, { files: ["intro.flv", "clip #1.mp4", "gone.swf"] });
    assert.deepEqual((await waitForRows(ask, 2)).map(([name, type]) => [name, type]), [["intro.flv", "flv"], ["clip #1.mp4", "video"]]);
    await waitFor("the note on the missing file", async () => (await ask("window.__statusSeen"))
      .includes("gone.swf can't be read and was not added: No such file or directory (os error 2)"));
    await host.stop();
  } finally {
    remove();
  }
});
