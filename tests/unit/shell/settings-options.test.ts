import { test } from "node:test";
import assert from "node:assert/strict";
import {
  adFileAccept, paletteColour, readMarkKind, readNumberText, readPalette, readPlayerSize, readPosition, readStyle, rowRules,
} from "../../../web/shell/settings-options.ts";
import { utf8Base64, withJsonExtension } from "../../../web/shell/config-file.ts";

test("controls' raw values read as settings, unknown values as the defaults", () => {
  const cases: Array<[string, string, string]> = [
    [readStyle("neon"), "neon", "known style"],
    [readStyle("glossy"), "modern", "unknown style"],
    [readStyle(""), "modern", "no style selected"],
    [readPalette("forest"), "forest", "known palette"],
    [readPalette("Forest"), "azure", "palette names are exact"],
    [readPosition("bottom-left", "top-right"), "bottom-left", "known position"],
    [readPosition("", "top-right"), "top-right", "brand fallback"],
    [readPosition("middle", "center"), "center", "ad fallback"],
    [readPlayerSize("custom"), "custom", "custom size"],
    [readPlayerSize("30"), "30", "30%"],
    [readPlayerSize("100"), "fill", "unknown size"],
    [readMarkKind("url"), "url", "url content"],
    [readMarkKind(""), "text", "no content selected"],
  ];
  for (const [got, expected, name] of cases) assert.equal(got, expected, name);
});

test("number fields: finite text is used as it stands, an empty field is 0", () => {
  const cases: Array<[string, number, number]> = [
    ["", 640, 0],
    ["  ", 640, 0],
    ["12.5", 640, 12.5],
    ["-3", 5, -3],
    ["abc", 5, 5],
    ["1e400", 360, 360],
    ["Infinity", 16, 16],
  ];
  for (const [text, fallback, expected] of cases) assert.equal(readNumberText(text, fallback), expected, JSON.stringify(text));
});

test("rows shown by brand content, player size, ad kind and ad size", () => {
  const off = { markText: true, markUrl: false, playerCustom: false, adFile: false, adPlace: false, adCustom: false };
  const cases: Array<[string, string, string, string, Partial<typeof off>]> = [
    ["text", "fill", "", "player", {}],
    ["url", "fill", "", "player", { markText: false, markUrl: true }],
    ["", "custom", "", "custom", { playerCustom: true }],
    ["text", "fill", "image", "player", { adFile: true }],
    ["text", "fill", "video", "half", { adFile: true, adPlace: true }],
    ["text", "fill", "swf", "custom", { adFile: true, adPlace: true, adCustom: true }],
    ["text", "fill", "text", "custom", {}],
  ];
  for (const [markKind, size, adKind, adSize, shown] of cases) {
    assert.deepEqual(rowRules(markKind, size, adKind, adSize), { ...off, ...shown }, `${markKind} ${size} ${adKind} ${adSize}`);
  }
});

test("ad file types follow the ad kind; palettes bring their colours", () => {
  assert.deepEqual(["image", "swf", "video", ""].map(adFileAccept), ["image/*", ".swf", ".mp4,.webm,.m4v", ".mp4,.webm,.m4v"]);
  assert.deepEqual(["forest", "ocean", "graphite"].map(paletteColour), ["#15803d", "#0d9488", "#9ca3af"]);
});

test("configuration paths get .json unless they end with it in any case", () => {
  const cases: Array<[string, string]> = [
    ["/home/u/cfg", "/home/u/cfg.json"],
    ["/home/u/cfg.JSON", "/home/u/cfg.JSON"],
    ["/home/u/cfg.json", "/home/u/cfg.json"],
    ["/home/u/cfg.json.bak", "/home/u/cfg.json.bak.json"],
  ];
  for (const [path, expected] of cases) assert.equal(withJsonExtension(path), expected);
});

test("text goes to the host as UTF-8 in base64, long texts included", () => {
  assert.equal(utf8Base64("品牌 ok\n"), Buffer.from("品牌 ok\n", "utf8").toString("base64"));
  const long = "é".repeat(100_000);
  assert.equal(utf8Base64(long), Buffer.from(long, "utf8").toString("base64"));
});
