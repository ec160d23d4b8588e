// The settings controls: their defaults, the rows they show, and how the
// preview follows them (rebuilt, or updated in place).
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { useBrowserSetup } from "../harness.ts";
import { openShell } from "./shell-page.ts";
import { controlState, setControl } from "./settings-page.ts";

const setup = useBrowserSetup();

// Control id and its state at start-up: a check box's on/off, else its value.
const defaults: Array<[string, string | boolean]> = [
  ["player-style", "modern"], ["player-palette", "azure"], ["accent", "#3b82f6"],
  ["player-size", "fill"], ["width", "640"], ["height", "360"], ["volume", "0.8"],
  ["autoplay", false], ["loop", false],
  ["controls", true], ["auto-hide", true], ["show-playlist", false], ["show-file", false], ["show-url", false],
  ["show-repeat-one", false], ["show-repeat-list", false], ["show-skin", false],
  ["mark-kind", "text"], ["mark", ""], ["mark-href", ""], ["mark-pos", "top-right"], ["mark-family", "Arial, sans-serif"],
  ["mark-size", "16"], ["mark-bold", true], ["mark-color", "#7ef0ff"], ["mark-bg", "#2a3340"],
  ["ad-kind", ""], ["ad-at", "0"], ["ad-for", "5"], ["ad-size", "player"], ["ad-pos", "center"],
  ["ad-width", "640"], ["ad-height", "360"],
];

const optionalRows = ["mark-text-row", "mark-url-row", "player-custom-w", "player-custom-h", "ad-file-row", "ad-panel",
  "ad-place-row", "ad-custom-w", "ad-custom-h"] as const;

function shownRows(page: Page): Promise<string[]> {
  return page.evaluate((ids) => ids.filter((id) => !document.getElementById(id)!.hidden), [...optionalRows]);
}

const previewClasses = (page: Page) => page.evaluate(() => document.querySelector("#preview .tovi-player")!.className);

test("controls start at their defaults, and so does the first preview", async () => {
  const { page, consoleErrors } = await openShell(setup.browser, setup.pages.url, { host: null });
  for (const [id, expected] of defaults) assert.equal(await controlState(page, id), expected, id);
  assert.deepEqual(await shownRows(page), ["mark-text-row"]);
  const classes = (await previewClasses(page)).split(" ");
  for (const name of ["skin-modern", "palette-azure", "mode-unified", "is-autohide"]) assert.ok(classes.includes(name), name);
  assert.equal(await page.textContent("#preview-style"), "Modern · Azure");
  assert.equal(await page.getAttribute("#ad-file", "accept"), ".mp4,.webm,.m4v");
  // The option texts follow the language; style names stay as they are.
  await page.evaluate(() => document.getElementById("lang-zh")!.click());
  assert.equal(await page.evaluate(() => (document.getElementById("player-palette") as HTMLSelectElement).selectedOptions[0].text), "天蓝");
  assert.equal(await page.evaluate(() => (document.getElementById("player-style") as HTMLSelectElement).selectedOptions[0].text), "Modern");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("rows follow the brand content, the player size and the ad", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  const cases: Array<{ set: Array<[string, string]>; rows: string[]; accept?: string }> = [
    { set: [["mark-kind", "url"]], rows: ["mark-url-row"] },
    { set: [["mark-kind", "text"], ["player-size", "custom"]], rows: ["mark-text-row", "player-custom-w", "player-custom-h"] },
    { set: [["player-size", "50"], ["ad-kind", "image"]], rows: ["mark-text-row", "ad-file-row", "ad-panel"], accept: "image/*" },
    { set: [["ad-size", "half"]], rows: ["mark-text-row", "ad-file-row", "ad-panel", "ad-place-row"], accept: "image/*" },
    { set: [["ad-kind", "swf"], ["ad-size", "custom"]], rows: ["mark-text-row", "ad-file-row", "ad-panel", "ad-place-row", "ad-custom-w", "ad-custom-h"], accept: ".swf" },
    { set: [["ad-kind", ""]], rows: ["mark-text-row"] },
  ];
  for (const c of cases) {
    for (const [id, value] of c.set) await setControl(page, id, value);
    const name = JSON.stringify(c.set);
    assert.deepEqual(await shownRows(page), c.rows, name);
    if (c.accept) assert.equal(await page.getAttribute("#ad-file", "accept"), c.accept, name);
  }
  await page.context().close();
});

test("look and brand changes update the running preview; other settings rebuild it", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  const tagPreview = () => page.evaluate(() => { (document.querySelector("#preview .tovi-player") as any).__tag = true; });
  const sameRoot = () => page.evaluate(() => (document.querySelector("#preview .tovi-player") as any).__tag === true);
  const accentOfPreview = () => page.evaluate(() => (document.querySelector("#preview .tovi-player") as HTMLElement).style.getPropertyValue("--accent"));
  await tagPreview();

  await setControl(page, "player-palette", "forest");
  assert.equal(await controlState(page, "accent"), "#15803d");
  assert.match(await previewClasses(page), /palette-forest/);
  assert.equal(await accentOfPreview(), "#15803d");
  await setControl(page, "accent", "#ff00aa", "input");
  assert.equal(await accentOfPreview(), "#ff00aa");
  await setControl(page, "player-style", "neon");
  assert.match(await previewClasses(page), /skin-neon/);
  assert.equal(await page.textContent("#preview-style"), "Neon · Forest");
  await setControl(page, "mark", "Studio Nine", "input");
  assert.equal(await page.textContent("#preview .tovi-brand"), "Studio Nine");
  await setControl(page, "mark-kind", "url");
  await setControl(page, "mark-href", "https://example.org/", "input");
  assert.equal(await page.textContent("#preview .tovi-brand"), "https://example.org/");
  assert.equal(await sameRoot(), true, "updated in place");

  // A rebuild keeps every setting, the accent picked by hand included.
  await setControl(page, "controls", false);
  assert.equal(await sameRoot(), false, "rebuilt");
  const classes = await previewClasses(page);
  for (const name of ["mode-native", "skin-neon", "palette-forest"]) assert.ok(classes.includes(name), name);
  assert.equal(await accentOfPreview(), "#ff00aa");
  assert.equal(await page.textContent("#preview .tovi-brand"), "https://example.org/");
  // Choosing the palette again brings its colour back.
  await setControl(page, "player-palette", "ocean");
  assert.equal(await controlState(page, "accent"), "#0d9488");
  await page.context().close();
});

test("volume and loop reach the running preview in place; the volume track fills to its value", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  await setControl(page, "show-repeat-list", true);
  await page.evaluate(() => { (document.querySelector("#preview .tovi-player") as any).__tag = true; });
  const sameRoot = () => page.evaluate(() => (document.querySelector("#preview .tovi-player") as any).__tag === true);
  const previewVolume = () => page.evaluate(() => (document.querySelector("#preview .tovi-volume") as HTMLInputElement).value);
  const fill = () => page.evaluate(() => document.getElementById("volume")!.style.getPropertyValue("--range-fill"));
  assert.equal(await fill(), "80%");
  for (const [value, event] of [["0.35", "input"], ["0.6", "input"], ["0.1", "change"]] as const) {
    await setControl(page, "volume", value, event);
    assert.equal(await previewVolume(), value, `${event} ${value}`);
  }
  assert.equal(await fill(), "10%");
  const repeat = () => page.getAttribute('#preview [aria-label="Repeat playlist"]', "aria-pressed");
  assert.equal(await repeat(), "false");
  await setControl(page, "loop", true);
  assert.equal(await repeat(), "true");
  await setControl(page, "loop", false);
  assert.equal(await repeat(), "false");
  assert.equal(await sameRoot(), true, "no rebuild");
  // The next rebuild takes both from the controls.
  await setControl(page, "loop", true);
  await setControl(page, "controls", false);
  await setControl(page, "controls", true);
  assert.equal(await sameRoot(), false);
  assert.equal(await previewVolume(), "0.1");
  assert.equal(await repeat(), "true");
  await page.context().close();
});
