// The configuration file: what Save writes, Import restores and start-up
// loads, and the one status text each outcome leaves.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { useBrowserSetup } from "../harness.ts";
import { type HostAnswers, type RecordedCall, type ShellPage, openShell } from "./shell-page.ts";
import { controlState, setControl } from "./settings-page.ts";

const setup = useBrowserSetup();

const defaultPath = "/home/user/Documents/Vantreo/player-config.json";

// The file the default controls give, member for member and in order.
const defaultConfig = {
  kind: "zudezoviv-config",
  version: 1,
  player: {
    style: "modern", palette: "azure", accent: "#3b82f6", size: "fill", width: 640, height: 360, volume: 0.8,
    autoplay: false, loop: false, controls: true, autoHide: true, showPlaylist: false, showFile: false, showUrl: false,
    showRepeatOne: false, showRepeatList: false, showSkin: false,
  },
  brand: {
    kind: "text", text: "", href: "", position: "top-right", fontFamily: "Arial, sans-serif", fontSize: 16,
    color: "#7ef0ff", background: "#2a3340", bold: true,
  },
  ad: { kind: "", at: 0, for: 5, size: "player", pos: "center", width: 640, height: 360, fileName: "" },
};

// Counts the players ever put into the preview dock, in window.__previews.
const countPreviews = `window.__previews = 0;
new MutationObserver((records) => {
  for (const record of records) for (const node of record.addedNodes) {
    if (node instanceof HTMLElement && node.classList.contains("tovi-player")) window.__previews += 1;
  }
}).observe(document, { childList: true, subtree: true });`;

const status = (page: Page) => page.textContent("#status-text");

async function clickEntry(shell: ShellPage, id: string, awaited: string): Promise<void> {
  const before = (await shell.hostCalls()).filter((c) => c.name === awaited).length;
  await shell.page.evaluate((id) => document.getElementById(id)!.click(), id);
  await shell.page.waitForFunction(([name, count]) =>
    ((window as any).__hostCalls as Array<{ name: string }>).filter((c) => c.name === name).length > (count as number), [awaited, before] as const);
  await shell.page.waitForFunction(() => document.getElementById("status-text")!.textContent !== "");
}

async function lastCall(shell: ShellPage, name: string): Promise<RecordedCall> {
  const calls = (await shell.hostCalls()).filter((c) => c.name === name);
  return calls[calls.length - 1];
}

async function writtenText(shell: ShellPage): Promise<{ path: string; text: string }> {
  const call = await lastCall(shell, "write_file");
  const args = call.args as { path: string; dataBase64: string };
  return { path: args.path, text: Buffer.from(args.dataBase64, "base64").toString("utf8") };
}

test("save writes every member in order, then import restores the controls", async () => {
  const saver = await openShell(setup.browser, setup.pages.url, { host: { "plugin:dialog|save": "/data/looks/night", write_file: null } });
  await clickEntry(saver, "menu-save-config", "write_file");
  const plain = await writtenText(saver);
  assert.equal(plain.text, `${JSON.stringify(defaultConfig, null, 2)}\n`);
  assert.equal(plain.path, "/data/looks/night.json");
  assert.equal(await status(saver.page), "Config saved to /data/looks/night.json");
  assert.equal(await saver.page.evaluate(() => localStorage.getItem("zudezoviv-config")), "/data/looks/night.json");
  const dialog = (await saver.hostCalls()).find((c) => c.name === "plugin:dialog|save")!;
  assert.deepEqual(dialog.args, { options: { defaultPath, filters: [{ name: "JSON", extensions: ["json"] }] } });

  const changes: Array<[string, string | boolean]> = [
    ["player-style", "vinyl"], ["player-palette", "ocean"], ["accent", "#ff0000"], ["player-size", "custom"], ["width", ""],
    ["volume", "0.35"], ["autoplay", true], ["controls", false], ["show-skin", true], ["mark-kind", "url"],
    ["mark", "Nine 九"], ["mark-href", "https://example.org/"], ["mark-pos", "bottom-left"],
    ["mark-family", "SimSun, serif"], ["mark-size", "30"], ["mark-bold", false], ["mark-color", "#123456"],
    ["ad-kind", "video"], ["ad-at", "12"], ["ad-size", "twenty"], ["ad-pos", "bottom-right"],
  ];
  for (const [id, value] of changes) await setControl(saver.page, id, value);
  await saver.page.setInputFiles("#ad-file", { name: "promo.mp4", mimeType: "video/mp4", buffer: Buffer.from([0, 0, 0, 24]) });
  await saver.page.waitForFunction(() => document.getElementById("ad-file-name")!.textContent === "promo.mp4");
  await clickEntry(saver, "menu-save-config", "write_file");
  const saved = await writtenText(saver);
  // The remembered path is offered next time.
  assert.equal(((await lastCall(saver, "plugin:dialog|save")).args as any).options.defaultPath, "/data/looks/night.json");
  const file = JSON.parse(saved.text);
  assert.deepEqual(file.player, { ...defaultConfig.player, style: "vinyl", palette: "ocean", accent: "#ff0000", size: "custom",
    width: 0, volume: 0.35, autoplay: true, controls: false, showSkin: true });
  assert.deepEqual(file.brand, { kind: "url", text: "Nine 九", href: "https://example.org/", position: "bottom-left",
    fontFamily: "SimSun, serif", fontSize: 30, color: "#123456", background: "#2a3340", bold: false });
  assert.deepEqual(file.ad, { ...defaultConfig.ad, kind: "video", at: 12, size: "twenty", pos: "bottom-right", fileName: "promo.mp4" });
  await saver.page.context().close();

  // A fresh page whose start-up finds no file imports the saved one.
  const importer = await openShell(setup.browser, setup.pages.url, {
    host: {
      default_config_path: { error: "no documents folder" }, "plugin:dialog|open": ["/data/looks/night.json"], read_text_file: saved.text,
      "plugin:dialog|save": { path: "/data/again.JSON" }, write_file: null,
    },
  });
  assert.equal(await controlState(importer.page, "player-style"), "modern");
  await clickEntry(importer, "menu-import-config", "read_text_file");
  assert.equal(await status(importer.page), "Config imported (reselect media and ad files).");
  // The emptied Width field was saved as 0 and comes back as 0.
  for (const [id, value] of changes) assert.equal(await controlState(importer.page, id), id === "width" ? "0" : value, id);
  assert.equal(await importer.page.textContent("#ad-file-name"), "promo.mp4");
  assert.deepEqual(await importer.page.evaluate(() => ["player-custom-w", "ad-place-row", "mark-url-row", "mark-text-row"]
    .map((id) => document.getElementById(id)!.hidden)), [false, false, false, true]);
  const classes = await importer.page.evaluate(() => document.querySelector("#preview .tovi-player")!.className);
  for (const name of ["skin-vinyl", "palette-ocean", "mode-native"]) assert.ok(classes.includes(name), name);
  const open = (await importer.hostCalls()).filter((c) => c.name === "plugin:dialog|open" || c.name === "read_text_file");
  assert.deepEqual(open, [
    { name: "plugin:dialog|open", args: { options: { multiple: false, defaultPath: "player-config.json", filters: [{ name: "JSON", extensions: ["json"] }] } } },
    { name: "read_text_file", args: { path: "/data/looks/night.json" } },
  ]);
  assert.equal(await importer.page.evaluate(() => localStorage.getItem("zudezoviv-config")), "/data/looks/night.json");
  // Saving what was imported gives the same file back (the ad without its
  // bytes); a capital extension is kept.
  await clickEntry(importer, "menu-save-config", "write_file");
  const again = await writtenText(importer);
  assert.equal(again.path, "/data/again.JSON");
  assert.equal(again.text, saved.text);
  await importer.page.context().close();
});

test("start-up loads the host's default file quietly, or keeps the defaults", async () => {
  const good = JSON.stringify({ kind: "zudezoviv-config", version: 7, player: { style: "cinema", palette: "gold", accent: "" }, brand: { text: "Auto" } });
  const cases: Array<{ name: string; host: HostAnswers; storage?: Record<string, string>; style: string; remembered: string | null }> = [
    { name: "present", host: { read_text_file: good }, style: "cinema", remembered: defaultPath },
    { name: "present, older path remembered", host: { read_text_file: good }, storage: { "zudezoviv-config": "/old/cfg.json" }, style: "cinema", remembered: defaultPath },
    { name: "missing", host: {}, style: "modern", remembered: null },
    { name: "bad JSON", host: { read_text_file: "{ kind: " }, style: "modern", remembered: null },
    { name: "wrong kind", host: { read_text_file: JSON.stringify({ kind: "other", player: { style: "cinema" } }) }, style: "modern", remembered: null },
    { name: "no default path", host: { default_config_path: { error: "denied" }, read_text_file: good }, style: "modern", remembered: null },
  ];
  for (const c of cases) {
    const shell = await openShell(setup.browser, setup.pages.url, { host: c.host, storage: c.storage, initScript: countPreviews });
    const { page } = shell;
    assert.equal(await page.evaluate(() => (window as any).__previews), 1, `${c.name}: one preview, made after the load`);
    assert.equal(await controlState(page, "player-style"), c.style, c.name);
    assert.equal(await page.evaluate(() => document.querySelector("#preview .tovi-player")!.className.includes("skin-cinema")), c.style === "cinema", c.name);
    assert.equal(await status(page), "", c.name);
    assert.equal(await page.evaluate(() => localStorage.getItem("zudezoviv-config")), c.remembered ?? c.storage?.["zudezoviv-config"] ?? null, c.name);
    const reads = (await shell.hostCalls()).filter((call) => call.name === "read_text_file");
    assert.deepEqual(reads.map((call) => call.args), "error" in (c.host.default_config_path as object ?? {}) ? [] : [{ path: defaultPath }], c.name);
    if (c.style === "cinema") {
      // The file's empty accent leaves the palette's colour; its empty text is applied.
      assert.equal(await controlState(page, "accent"), "#c9a227", c.name);
      assert.equal(await controlState(page, "mark"), "Auto", c.name);
      assert.equal(await page.textContent("#preview-style"), "Cinema · Gold", c.name);
    }
    assert.deepEqual(shell.consoleErrors, [], c.name);
    await page.context().close();
  }
});

test("each failed or refused save and import leaves its status text and the controls as they were", async () => {
  const cases: Array<{ name: string; entry: string; host: HostAnswers; awaited: string; status: string | RegExp; remembered?: string }> = [
    { name: "save dismissed", entry: "menu-save-config", host: { "plugin:dialog|save": null }, awaited: "plugin:dialog|save", status: "Cancelled." },
    { name: "write refused", entry: "menu-save-config", host: { "plugin:dialog|save": "/ro/cfg.json", write_file: { error: "Permission denied (os error 13)" } }, awaited: "write_file", status: "Config failed: Permission denied (os error 13)" },
    { name: "save dialog fails", entry: "menu-save-config", host: { "plugin:dialog|save": { error: "no display" } }, awaited: "plugin:dialog|save", status: "Config failed: no display" },
    { name: "open dismissed", entry: "menu-import-config", host: { "plugin:dialog|open": [] }, awaited: "plugin:dialog|open", status: "Cancelled." },
    { name: "read fails", entry: "menu-import-config", host: { "plugin:dialog|open": "/x/gone.json", read_text_file: { error: "No such file or directory (os error 2)" } }, awaited: "read_text_file", status: "Config failed: No such file or directory (os error 2)" },
    { name: "wrong kind", entry: "menu-import-config", host: { "plugin:dialog|open": "/x/other.json", read_text_file: JSON.stringify({ kind: "other", player: { style: "neon" } }) }, awaited: "read_text_file", status: "Invalid config file.", remembered: "/x/other.json" },
    { name: "not an object", entry: "menu-import-config", host: { "plugin:dialog|open": "/x/list.json", read_text_file: "[1, 2]" }, awaited: "read_text_file", status: "Invalid config file.", remembered: "/x/list.json" },
    { name: "bad JSON", entry: "menu-import-config", host: { "plugin:dialog|open": "/x/bad.json", read_text_file: "{\"kind\":" }, awaited: "read_text_file", status: /^Config failed: .*JSON/, remembered: "/x/bad.json" },
  ];
  for (const c of cases) {
    // Start-up reads a file of another kind, so it changes nothing.
    const shell = await openShell(setup.browser, setup.pages.url, { host: { default_config_path: { error: "none" }, ...c.host } });
    await setControl(shell.page, "player-palette", "rose");
    await clickEntry(shell, c.entry, c.awaited);
    const text = (await status(shell.page)) ?? "";
    if (typeof c.status === "string") assert.equal(text, c.status, c.name);
    else assert.match(text, c.status, c.name);
    assert.equal(await controlState(shell.page, "player-style"), "modern", c.name);
    assert.equal(await controlState(shell.page, "player-palette"), "rose", c.name);
    assert.equal(await shell.page.evaluate(() => localStorage.getItem("zudezoviv-config")), c.remembered ?? null, c.name);
    await shell.page.context().close();
  }
});

test("import rules: the file's accent beats its palette, ad members drop the chosen file, unknown styles read as modern", async () => {
  const { page, consoleErrors } = await openShell(setup.browser, setup.pages.url, { host: null, initScript: countPreviews });
  const load = async (file: unknown) => {
    await page.setInputFiles("#config-file", { name: "c.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
    await page.waitForFunction(() => document.getElementById("status-text")!.textContent !== "");
    const text = await status(page);
    await page.evaluate(() => { document.getElementById("status-text")!.textContent = ""; });
    return text;
  };
  await setControl(page, "ad-kind", "image");
  await page.setInputFiles("#ad-file", { name: "logo.png", mimeType: "image/png", buffer: Buffer.from([137, 80, 78, 71]) });
  await page.waitForFunction(() => document.getElementById("ad-file-name")!.textContent === "logo.png");

  assert.equal(await load({ kind: "zudezoviv-config", player: { palette: "ocean", accent: "#ff0000" } }), "Config imported (reselect media and ad files).");
  assert.equal(await controlState(page, "accent"), "#ff0000");
  assert.equal(await page.textContent("#ad-file-name"), "logo.png", "no ad member: the chosen file stays");
  // Start-up, the ad kind, the ad file and the import each made one.
  assert.equal(await page.evaluate(() => (window as any).__previews), 4, "an import rebuilds the preview");

  assert.equal(await load({ kind: "zudezoviv-config", player: { style: "glossy", width: null }, ad: { fileName: "" } }), "Config imported (reselect media and ad files).");
  assert.equal(await controlState(page, "player-style"), "");
  assert.equal(await controlState(page, "accent"), "#0d9488", "no accent member: the palette's colour");
  assert.equal(await controlState(page, "width"), "640", "null members are skipped");
  assert.equal(await page.textContent("#ad-file-name"), "", "an ad member drops the chosen file");
  assert.equal(await controlState(page, "ad-kind"), "image", "absent ad members are kept");
  assert.match(await page.evaluate(() => document.querySelector("#preview .tovi-player")!.className), /skin-modern/);
  assert.equal(await page.textContent("#preview-style"), "Modern · Ocean");

  assert.equal(await load({ kind: "Zudezoviv-config" }), "Invalid config file.");
  // Without the host, Save offers a download.
  const download = page.waitForEvent("download");
  await page.evaluate(() => document.getElementById("menu-save-config")!.click());
  const file = await download;
  assert.equal(file.suggestedFilename(), "player-config.json");
  const saved = JSON.parse(await new Response((await file.createReadStream()) as any).text());
  assert.equal(saved.player.style, "modern");
  assert.equal(saved.player.palette, "ocean");
  assert.equal(saved.ad.fileName, "");
  assert.equal(await status(page), "Config saved to player-config.json");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("a name saved without .json asks before the appended name replaces a file; a typed .json name is the dialog's own question", async () => {
  const asked: string[] = [];
  let answer = "Cancel";
  const shell = await openShell(setup.browser, setup.pages.url, {
    host: { "plugin:dialog|save": "/data/my conf", write_file: null },
    commands: {
      read_text_file: ({ path }) => {
        if (path === "/data/my conf.json") return "{}";
        throw "No such file or directory (os error 2)";
      },
      "plugin:dialog|message": ({ message }) => (asked.push(String(message)), answer),
    },
  });
  const writes = async () => (await shell.hostCalls()).filter((c) => c.name === "write_file").length;
  await clickEntry(shell, "menu-save-config", "plugin:dialog|message");
  assert.deepEqual(asked, ["/data/my conf.json already exists. Replace it?"]);
  assert.equal(await status(shell.page), "Cancelled.");
  assert.equal(await writes(), 0, "nothing replaced after Cancel");
  answer = "Ok";
  await clickEntry(shell, "menu-save-config", "write_file");
  assert.equal((await writtenText(shell)).path, "/data/my conf.json");
  assert.equal(await status(shell.page), "Config saved to /data/my conf.json");
  await shell.page.context().close();

  // No file under the appended name, or a name typed with .json: no extra question.
  for (const typed of ["/data/fresh", "/data/my conf.json"]) {
    const quiet = await openShell(setup.browser, setup.pages.url, {
      host: { "plugin:dialog|save": typed, write_file: null },
      commands: { read_text_file: ({ path }) => (path === "/data/my conf.json" ? "{}" : Promise.reject("No such file or directory (os error 2)")) },
    });
    await clickEntry(quiet, "menu-save-config", "write_file");
    assert.equal((await quiet.hostCalls()).some((c) => c.name === "plugin:dialog|message"), false, typed);
    await quiet.page.context().close();
  }
});

test("a configuration file that starts with a byte-order mark imports and loads at start", async () => {
  const text = `\uFEFF${JSON.stringify({ kind: "zudezoviv-config", player: { style: "cinema" } })}`;
  const shell = await openShell(setup.browser, setup.pages.url, {
    host: { read_text_file: text, "plugin:dialog|open": "/x/bom.json" },
  });
  assert.equal(await controlState(shell.page, "player-style"), "cinema", "loaded at start");
  await setControl(shell.page, "player-style", "modern");
  await clickEntry(shell, "menu-import-config", "read_text_file");
  assert.equal(await status(shell.page), "Config imported (reselect media and ad files).");
  assert.equal(await controlState(shell.page, "player-style"), "cinema");
  await shell.page.context().close();
});
