import { test } from "node:test";
import assert from "node:assert/strict";
import { dialogPath } from "../../../web/shell/output.ts";

test("a dialog answer becomes one path", () => {
  const cases: Array<[unknown, string]> = [
    ["/home/u/out", "/home/u/out"],
    [["/a", "/b"], "/a"],
    [[], ""],
    [[{ path: "/x" }], "/x"],
    [[["/nested"]], "/nested"],
    [{ path: "/home/u/cfg.json" }, "/home/u/cfg.json"],
    [{ path: 5 }, ""],
    [null, ""],
    [undefined, ""],
  ];
  for (const [answer, expected] of cases) assert.equal(dialogPath(answer), expected, JSON.stringify(answer));
});
