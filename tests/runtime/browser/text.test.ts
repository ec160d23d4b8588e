// Text in the brelvin-player element in Chromium: device text drawn with
// the page's fonts in every script, and an input field taking typed,
// selected, composed, copied and pasted text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import {
  startPageServer, startFixtureServer, launchBrowser, openPage, saveScreenshot, fixturesDir, type RunningServer,
} from "../../browser/harness.ts";

let pages: RunningServer;
let generated: RunningServer;
let browser: Awaited<ReturnType<typeof launchBrowser>>;

before(async () => {
  pages = await startPageServer();
  generated = await startFixtureServer(join(fixturesDir, "runtime"));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([pages?.stop(), generated?.stop()]);
});

const LINE = "Hi 中文 Привет é";

// text.swf (400 x 200) shown at its own size at the page's top left.
async function textMovie(): Promise<{ page: Page; consoleErrors: string[] }> {
  const opened = await openPage(browser, pages.url + "runtime-files.json");
  await opened.page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:400px;height:200px"></div>
    <script src="runtime/engine.js"></script></body>`);
  await opened.page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  await opened.page.evaluate(async (url) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    el.style.width = "100%";
    el.style.height = "100%";
    document.getElementById("stage")!.appendChild(el);
    w.control = el.brelvin();
    await w.control.load({ url, autoplay: "off", parameters: {} });
  }, generated.url + "text.swf");
  await opened.page.waitForFunction(() => {
    const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
    return canvas.width === 400 && canvas.height === 200;
  });
  await waitForInk(opened.page, 80, 120, 100);  // the last device-text field is painted
  return opened;
}

// Waits (generously: the machine may be busy) until rows y0..y1 of the
// canvas hold at least `pixels` pixels of ink.
async function waitForInk(page: Page, y0: number, y1: number, pixels: number): Promise<void> {
  await page.waitForFunction(([from, to, wanted]) => {
    const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
    const data = canvas.getContext("2d")!.getImageData(0, from, canvas.width, to - from).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) ink += data[i] < 160 ? 1 : 0;
    return ink >= wanted;
  }, [y0, y1, pixels] as const, { timeout: 30000 });
}

// Ink (the red channel dimmed under dark blue text) per pixel of the canvas.
const inkMap = (page: Page) => page.evaluate(() => {
  const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
  const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
  const ink: number[] = [];
  for (let i = 0; i < data.length; i += 4) ink.push(data[i] < 160 ? 1 : 0);
  return ink;
});

// The page's own advances of the line's characters in a CSS font.
const advances = (page: Page, font: string) => page.evaluate(([line, f]) => {
  const ctx = document.createElement("canvas").getContext("2d")!;
  ctx.font = f;
  return [...line].map((c) => ctx.measureText(c).width);
}, [LINE, font] as const);

test("device text draws every character of each script, and the faces differ", async () => {
  const { page, consoleErrors } = await textMovie();
  const ink = await inkMap(page);
  const fields = [{ top: 0, font: "20px sans-serif" }, { top: 40, font: "20px serif" }, { top: 80, font: "bold 20px sans-serif" }];
  for (const field of fields) {
    let x = 2;  // the field's gutter
    const widths = await advances(page, field.font);
    [...LINE].forEach((c, i) => {
      const x0 = Math.floor(x), x1 = Math.floor(x + widths[i]);
      x += widths[i];
      if (c === " ") return;
      let count = 0;
      for (let y = field.top; y < field.top + 30; y++) for (let px = x0; px < x1; px++) count += ink[y * 400 + px];
      assert.ok(count >= 8, `${field.font}: "${c}" at x ${x0} is blank (${count} pixels of ink)`);
    });
  }
  for (const other of [40, 80]) {
    let differ = 0;
    for (let i = 0; i < 400 * 40; i++) differ += ink[i] !== ink[other * 400 + i] ? 1 : 0;
    assert.ok(differ > 100, `the field at y ${other} draws like the plain one (${differ} pixels differ)`);
  }
  await saveScreenshot(page, "runtime/device-text");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

// The selection of the field with the keyboard, through a copy in the page.
const copySelection = (page: Page) => page.evaluate(() => {
  const proxy = document.querySelector("brelvin-player")!.shadowRoot!.querySelector(".text-proxy")!;
  const data = new DataTransfer();
  proxy.dispatchEvent(new ClipboardEvent("copy", { clipboardData: data, bubbles: true, cancelable: true }));
  return data.getData("text/plain");
});

const selectAllAndCopy = async (page: Page) => {
  await page.keyboard.press("Control+A");
  return copySelection(page);
};

test("an input field takes typing, selection, composed text, copy and paste", async () => {
  const { page, consoleErrors } = await textMovie();
  const before = await inkMap(page);
  await page.mouse.click(200, 160);
  const focused = await page.evaluate(() =>
    document.querySelector("brelvin-player")!.shadowRoot!.activeElement?.className);
  assert.equal(focused, "text-proxy");

  await page.keyboard.type("abcd");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("Shift+ArrowLeft");
  assert.equal(await copySelection(page), "cd");
  await page.keyboard.type("X");  // replaces the selection
  assert.equal(await selectAllAndCopy(page), "abX");
  await page.keyboard.press("End");

  // An input method composes in the text area; the field takes the result.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.imeSetComposition", { text: "zhong", selectionStart: 5, selectionEnd: 5 });
  await cdp.send("Input.imeSetComposition", { text: "zhongwen", selectionStart: 8, selectionEnd: 8 });
  await cdp.send("Input.insertText", { text: "中文" });
  await page.keyboard.insertText("Ж");
  assert.equal(await selectAllAndCopy(page), "abX中文Ж");

  // Paste replaces the selection (everything, after the copy above).
  await page.evaluate(() => {
    const proxy = document.querySelector("brelvin-player")!.shadowRoot!.querySelector(".text-proxy")!;
    const data = new DataTransfer();
    data.setData("text/plain", "Привет\nmir");
    proxy.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  assert.equal(await selectAllAndCopy(page), "Привет\nmir");

  // Dragging across the first line from its end to the start selects it.
  await page.mouse.move(395, 132);
  await page.mouse.down();
  await page.mouse.move(100, 132);
  await page.mouse.move(0, 132);
  await page.mouse.up();
  assert.equal(await copySelection(page), "Привет");

  await waitForInk(page, 145, 170, 20);  // "mir" on the second line is painted
  const after = await inkMap(page);
  let drawn = 0;
  for (let i = 120 * 400; i < 200 * 400; i++) drawn += after[i] && !before[i] ? 1 : 0;
  assert.ok(drawn > 100, `the typed text barely shows (${drawn} pixels)`);
  await saveScreenshot(page, "runtime/input-text");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});
