import { test } from "node:test";
import assert from "node:assert/strict";
import { lookupIn, textTables } from "../../../web/shell/texts.ts";

test("both tables hold the same 137 keys, none empty", () => {
  const en = Object.keys(textTables.en).sort();
  const zh = Object.keys(textTables.zh).sort();
  // 130 interface texts, two of the build, four notes on files left out or read
  // at length, and the question before replacing a configuration file
  assert.equal(en.length, 137);
  assert.deepEqual(zh, en);
  for (const key of en) {
    assert.notEqual(textTables.en[key], "", key);
    assert.notEqual(textTables.zh[key], "", key);
  }
});

test("lookup fills placeholders in order, first occurrence only", () => {
  const table = { one: "Config saved to {0}", two: "{1} then {0}", twice: "{0} and {0}", dollar: "to {0}" };
  const cases: Array<[string, unknown[], string]> = [
    ["one", ["D:\\cfg.json"], "Config saved to D:\\cfg.json"],
    ["one", [], "Config saved to {0}"],
    ["two", ["a", "b"], "b then a"],
    ["two", ["a"], "{1} then a"],
    ["twice", ["x"], "x and {0}"],
    ["dollar", ["$& $1"], "to $& $1"],
    ["missing.key", ["x"], "missing.key"],
    ["toString", [], "toString"],
  ];
  for (const [key, args, expected] of cases) assert.equal(lookupIn(table, key, args), expected, `${key} ${args}`);
});

test("the Chinese table's messages are the fixed ones", () => {
  assert.equal(lookupIn(textTables.zh, "config.saved", ["C:/a.json"]), "配置已保存到 C:/a.json");
  assert.equal(lookupIn(textTables.zh, "note.converting", ["clip.avi"]), "正在把 clip.avi 转为 MP4。");
  assert.equal(textTables.en["menu.help.langZh"], "中文");
  assert.equal(textTables.zh["menu.help.langEn"], "English");
});
