// Start-up of the builder page: language rules with and without the host,
// theme persistence, check marks, the output folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSetup } from "../harness.ts";
import { openShell } from "./shell-page.ts";

const setup = useBrowserSetup();

const textOf = (shell: Awaited<ReturnType<typeof openShell>>, selector: string) =>
  shell.page.locator(selector).first().textContent();

test("language at start-up: storage first, the host only when nothing is stored", async () => {
  const cases: Array<{
    name: string;
    storage?: Record<string, string>;
    host: Record<string, unknown> | null;
    lang: "en" | "zh";
    asked: string[];
  }> = [
    { name: "stored zh, host not asked", storage: { "zudezoviv-lang": "zh" }, host: { take_pending_ui_locale: "en" }, lang: "zh", asked: [] },
    { name: "stored fr gives English", storage: { "zudezoviv-lang": "fr" }, host: { get_preferred_locale: "zh" }, lang: "en", asked: [] },
    { name: "pending answer", host: { take_pending_ui_locale: "zh" }, lang: "zh", asked: ["take_pending_ui_locale"] },
    { name: "no pending: preferred", host: { take_pending_ui_locale: null, get_preferred_locale: "zh" }, lang: "zh", asked: ["take_pending_ui_locale", "get_preferred_locale"] },
    { name: "empty stored value asks", storage: { "zudezoviv-lang": "" }, host: { take_pending_ui_locale: "", get_preferred_locale: "zh" }, lang: "zh", asked: ["take_pending_ui_locale", "get_preferred_locale"] },
    { name: "failing pending command", host: { take_pending_ui_locale: { error: "boom" }, get_preferred_locale: "zh" }, lang: "en", asked: ["take_pending_ui_locale"] },
    { name: "zh-CN refused", host: { take_pending_ui_locale: null, get_preferred_locale: "zh-CN" }, lang: "en", asked: ["take_pending_ui_locale", "get_preferred_locale"] },
    { name: "no bridge", host: null, lang: "en", asked: [] },
  ];
  for (const c of cases) {
    const shell = await openShell(setup.browser, setup.pages.url, { storage: c.storage, host: c.host });
    const asked = (await shell.hostCalls()).map((call) => call.name).filter((n) => n.includes("locale"));
    assert.deepEqual(asked, c.asked, c.name);
    assert.equal(await shell.page.getAttribute("html", "lang"), c.lang === "zh" ? "zh-CN" : "en", c.name);
    assert.equal(await textOf(shell, '[data-tab="media"]'), c.lang === "zh" ? "媒体" : "Media", c.name);
    assert.equal(await shell.page.locator(c.lang === "zh" ? "#lang-zh" : "#lang-en").getAttribute("class"), "menu-item is-selected", c.name);
    // The host's answer is not stored.
    const stored = await shell.page.evaluate(() => localStorage.getItem("zudezoviv-lang"));
    assert.equal(stored, c.storage?.["zudezoviv-lang"] ?? null, c.name);
    assert.deepEqual(shell.consoleErrors, [], c.name);
    await shell.page.context().close();
  }
});

test("theme is written at start-up, switched from the menu and kept across reloads", async () => {
  const shell = await openShell(setup.browser, setup.pages.url, { host: null });
  const { page } = shell;
  assert.equal(await page.evaluate(() => document.body.classList.contains("light-theme")), true);
  assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-theme")), "light");
  await page.hover(".menu:nth-child(3)");
  await page.hover(".menu:nth-child(3) .menu-sub");
  await page.click("#theme-dark");
  assert.equal(await page.evaluate(() => document.body.classList.contains("light-theme")), false);
  assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-theme")), "dark");
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await background(), "rgb(18, 19, 22)");
  await page.reload();
  await page.waitForSelector("#preview .tovi-player", { state: "attached" });
  assert.equal(await page.evaluate(() => document.body.classList.contains("light-theme")), false);
  assert.equal(await background(), "rgb(18, 19, 22)");
  assert.equal(await page.getAttribute("#theme-dark", "class"), "menu-item is-selected");
  assert.equal(await page.getAttribute("#theme-light", "class"), "menu-item");
  // The check mark is announced too.
  await page.hover(".menus > .menu:nth-child(3) > .menu-title");
  await page.hover(".menus > .menu:nth-child(3) .menu-sub");
  assert.equal(await page.getByRole("menuitemradio", { name: "Dark", checked: true }).count(), 1);
  assert.equal(await page.getByRole("menuitemradio", { name: "Light", checked: false }).count(), 1);
  await page.context().close();
});

test("output folder: the host's default is stored; without the host the fallback is not", async () => {
  const withHost = await openShell(setup.browser, setup.pages.url, { host: {} });
  assert.equal(await withHost.page.inputValue("#output-dir"), "/home/user/Videos/Vantreo_Output");
  assert.equal(await withHost.page.evaluate(() => localStorage.getItem("zudezoviv-output")), "/home/user/Videos/Vantreo_Output");
  assert.equal(await withHost.page.textContent("#output-file"), "");
  await withHost.page.context().close();

  const failing = await openShell(setup.browser, setup.pages.url, { host: { default_output_dir: { error: "no" } } });
  assert.equal(await failing.page.inputValue("#output-dir"), "Videos\\Vantreo_Output");
  assert.equal(await failing.page.evaluate(() => localStorage.getItem("zudezoviv-output")), null);
  await failing.page.context().close();

  const stored = await openShell(setup.browser, setup.pages.url, { host: {}, storage: { "zudezoviv-output": "/data/out" } });
  assert.equal(await stored.page.inputValue("#output-dir"), "/data/out");
  assert.equal((await stored.hostCalls()).some((c) => c.name === "default_output_dir"), false);
  await stored.page.context().close();
});

test("choosing and opening the output folder go through the host's dialog and command", async () => {
  const shell = await openShell(setup.browser, setup.pages.url, { host: { "plugin:dialog|open": ["/media/disk/out", "/ignored"] } });
  const { page } = shell;
  await page.click("#pick-output");
  await page.waitForFunction(() => (document.getElementById("output-dir") as HTMLInputElement).value === "/media/disk/out");
  assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-output")), "/media/disk/out");
  await page.click("#open-output");
  await page.waitForFunction(() => ((window as any).__hostCalls as Array<{ name: string }>).some((c) => c.name === "open_folder"));
  const calls = (await shell.hostCalls()).filter((c) => c.name === "plugin:dialog|open" || c.name === "open_folder");
  assert.deepEqual(calls, [
    { name: "plugin:dialog|open", args: { options: { directory: true, defaultPath: "/home/user/Videos/Vantreo_Output" } } },
    { name: "open_folder", args: { path: "/media/disk/out" } },
  ]);
  await page.context().close();

  // A dismissed dialog changes nothing.
  const dismissed = await openShell(setup.browser, setup.pages.url, { host: { "plugin:dialog|open": null } });
  await dismissed.page.click("#pick-output");
  await dismissed.page.waitForFunction(() => ((window as any).__hostCalls as Array<{ name: string }>).some((c) => c.name === "plugin:dialog|open"));
  assert.equal(await dismissed.page.inputValue("#output-dir"), "/home/user/Videos/Vantreo_Output");
  assert.equal(await dismissed.page.textContent("#status-text"), "");
  await dismissed.page.context().close();
});
