// The window frame: menus and their check marks, tabs, dialogs, window
// buttons, the language switch and the panes with the splitter.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { useBrowserSetup } from "../harness.ts";
import { openShell } from "./shell-page.ts";

const setup = useBrowserSetup();

const visible = (page: Page, selector: string) => page.locator(selector).isVisible();

async function openMenu(page: Page, index: number): Promise<void> {
  await page.mouse.move(0, 300);
  await page.hover(`.menus > .menu:nth-child(${index}) > .menu-title`);
}

test("menus open on hover and focus, fly-outs beside them, entries in order", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  assert.equal(await visible(page, "#menu-save-config"), false);
  await openMenu(page, 1);
  const fileEntries = await page.locator(".menus > .menu:nth-child(1) .menu-drop > *").evaluateAll((els) =>
    els.map((el) => el.id || el.className));
  assert.deepEqual(fileEntries, ["menu-save-config", "menu-import-config", "menu-separator", "menu-output", "menu-open-output"]);
  assert.equal(await visible(page, "#menu-output"), true);
  await openMenu(page, 4);
  assert.equal(await visible(page, "#menu-output"), false);
  assert.equal(await visible(page, "#lang-zh"), false);
  await page.hover(".menus > .menu:nth-child(4) .menu-sub");
  assert.equal(await visible(page, "#lang-zh"), true);
  const sub = await page.locator(".menus > .menu:nth-child(4) .menu-drop").boundingBox();
  const fly = await page.locator("#lang-zh").boundingBox();
  assert.ok(sub && fly && fly.x >= sub.x + sub.width - 4, "the fly-out opens to the right of the drop-down");
  // Keyboard focus alone opens a menu.
  await page.mouse.move(0, 300);
  await page.focus(".menus > .menu:nth-child(2)");
  assert.equal(await visible(page, "#menu-build"), true);
  await page.context().close();
});

test("language switch re-renders every marked text at once", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  assert.equal(await page.textContent("#output-file"), "");
  await openMenu(page, 4);
  await page.hover(".menus > .menu:nth-child(4) .menu-sub");
  await page.click("#lang-zh");
  assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
  assert.equal(await page.textContent("#menu-about"), "关于");
  assert.equal(await page.textContent('[data-tab="controls"]'), "高级");
  assert.equal(await page.textContent("#btn-build"), "生成播放器");
  assert.equal(await page.textContent(".empty-list span:last-child"), "把 SWF、FLV、MP4、WebM 或 M3U8 拖到这里。");
  assert.equal(await page.getAttribute("#lang-zh", "class"), "menu-item is-selected");
  assert.equal(await page.getAttribute("#lang-en", "class"), "menu-item");
  assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-lang")), "zh");
  // The window buttons' tooltips are not translated.
  assert.equal(await page.getAttribute("#win-minimize", "title"), "Minimize");
  assert.equal(await page.getAttribute("#win-close", "title"), "Close");
  await page.context().close();
});

test("tabs show one page; dialogs close only through their close controls", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  assert.equal(await visible(page, '[data-page="media"]'), true);
  await page.click('[data-tab="look"]');
  assert.equal(await visible(page, '[data-page="media"]'), false);
  assert.equal(await page.locator(".tab.is-active").getAttribute("data-tab"), "look");
  assert.equal(await page.locator(".page.is-active").getAttribute("data-page"), "look");
  assert.equal(await page.getByRole("tab", { selected: true }).textContent(), "Layout");
  await page.click('[data-tab="media"]');

  await openMenu(page, 4);
  await page.click("#menu-about");
  assert.equal(await visible(page, "#modal-about"), true);
  // The chosen entry gives up focus, so the menu stays open only under the pointer.
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  await page.mouse.move(480, 500);
  assert.equal(await visible(page, "#menu-about"), false);
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 600);
  assert.equal(await visible(page, "#modal-about"), true, "neither Escape nor the overlay closes it");
  await page.click("#modal-about .modal-x");
  assert.equal(await visible(page, "#modal-about"), false);
  await page.click("#page-url");
  assert.equal(await visible(page, "#modal-url"), true);
  await page.click("#modal-url .modal-foot [data-close]");
  assert.equal(await visible(page, "#modal-url"), false);
  await page.context().close();
});

test("window buttons and Visit Website go through the host; their failures are ignored", async () => {
  const shell = await openShell(setup.browser, setup.pages.url, { host: { open_website: { error: "no browser" } } });
  const { page } = shell;
  await page.click("#win-minimize");
  await page.click("#win-close");
  await openMenu(page, 4);
  await page.click("#menu-site");
  await page.waitForFunction(() => ((window as any).__hostCalls as Array<{ name: string }>).some((c) => c.name === "open_website"));
  const names = (await shell.hostCalls()).map((c) => c.name);
  assert.ok(names.includes("window.minimize") && names.includes("window.close") && names.includes("open_website"));
  assert.equal(await page.textContent("#status-text"), "");
  assert.deepEqual(shell.consoleErrors, []);
  await page.context().close();

  // Without the host the product page opens in a new browsing context, detached from this one.
  const plain = await openShell(setup.browser, setup.pages.url, { host: null });
  const opened = await plain.page.evaluate(() => {
    const calls: unknown[][] = [];
    window.open = (...args: unknown[]) => (calls.push(args), null);
    document.getElementById("menu-site")!.click();
    return calls;
  });
  assert.equal(opened.length, 1);
  assert.match(String(opened[0][0]), /^https:\/\//);
  assert.deepEqual(opened[0].slice(1), ["_blank", "noopener,noreferrer"]);
  await plain.page.context().close();
});

test("drag regions carry the marker; the brand's children let presses through", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  const marked = await page.locator("[data-vantreo-drag-region]").evaluateAll((els) => els.map((el) => el.className));
  assert.deepEqual(marked, ["brand", "drag-region"]);
  const hit = await page.evaluate(() => {
    const icon = document.querySelector(".brand-name")!.getBoundingClientRect();
    return (document.elementFromPoint(icon.x + 4, icon.y + icon.height / 2) as HTMLElement).className;
  });
  assert.equal(hit, "brand");
  const close = await page.locator("#win-close").boundingBox();
  assert.equal(close?.width, 46);
  assert.equal(close!.x + close!.width, 960);
  await page.context().close();
});

const paneWidthsOf = (page: Page) => page.evaluate(() => ({
  list: Math.round(document.getElementById("config-area")!.getBoundingClientRect().width),
  dock: Math.round(document.querySelector(".dock")!.getBoundingClientRect().width),
}));

test("panes: 540 and 520 in a wide window; the splitter keeps both within their limits", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null, viewport: { width: 1400, height: 800 } });
  assert.deepEqual(await paneWidthsOf(page), { list: 540, dock: 520 });
  const splitter = (await page.locator("#splitter").boundingBox())!;
  const y = splitter.y + 100;
  const drag = async (dx: number) => {
    const start = (await page.locator("#splitter").boundingBox())!;
    await page.mouse.move(start.x + 3, y);
    await page.mouse.down();
    assert.equal(await page.locator("#splitter").getAttribute("class"), "splitter is-dragging");
    await page.mouse.move(start.x + 3 + dx, y, { steps: 4 });
    await page.mouse.up();
    assert.equal(await page.locator("#splitter").getAttribute("class"), "splitter");
  };
  await drag(-300);
  assert.deepEqual(await paneWidthsOf(page), { list: 400, dock: 520 });
  assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-list-width")), "400");
  await drag(600);
  assert.deepEqual(await paneWidthsOf(page), { list: 700, dock: 520 });
  // Narrower window: the dock keeps its 300 pixels while the area can shrink.
  await page.setViewportSize({ width: 900, height: 636 });
  await page.waitForFunction(() => document.getElementById("config-area")!.getBoundingClientRect().width < 700);
  assert.deepEqual(await paneWidthsOf(page), { list: 594, dock: 300 });
  // The stored width is used at the next start.
  await page.setViewportSize({ width: 1400, height: 800 });
  await page.reload();
  await page.waitForSelector("#preview .tovi-player", { state: "attached" });
  assert.deepEqual(await paneWidthsOf(page), { list: 700, dock: 520 });
  await page.context().close();
});

test("a chosen entry closes its menu though the pointer stays on it; leaving it lets it open again", async () => {
  const { page } = await openShell(setup.browser, setup.pages.url, { host: null });
  await openMenu(page, 3);
  await page.hover(".menus > .menu:nth-child(3) .menu-sub");
  await page.click("#theme-dark");
  assert.equal(await visible(page, "#theme-dark"), false, "the fly-out closed");
  assert.equal(await visible(page, ".menus > .menu:nth-child(3) .menu-drop"), false, "the drop-down closed");
  await openMenu(page, 1);
  await page.click("#menu-output");
  assert.equal(await visible(page, "#menu-output"), false);
  await openMenu(page, 3);
  assert.equal(await visible(page, ".menus > .menu:nth-child(3) .menu-drop"), true, "open again after the pointer left");
  await page.context().close();
});
