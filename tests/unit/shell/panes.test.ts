import { test } from "node:test";
import assert from "node:assert/strict";
import { paneWidths } from "../../../web/shell/panes.ts";

test("pane widths keep the area within 400..700 and the dock within 300..520", () => {
  const cases: Array<[number, number, { list: number; preview: number } | null]> = [
    [1400, 540, { list: 540, preview: 520 }], // wide window, default width
    [960, 540, { list: 540, preview: 414 }], // the main window
    [960, 300, { list: 400, preview: 520 }], // too narrow a request
    [1600, 900, { list: 700, preview: 520 }], // too wide a request
    [960, 700, { list: 654, preview: 300 }], // the dock would drop under 300: the area gives way
    [800, 700, { list: 494, preview: 300 }],
    [600, 540, { list: 400, preview: 194 }], // the area can't shrink further: the dock does
    [300, 540, { list: 400, preview: 0 }],
    [960, 540.6, { list: 541, preview: 413 }], // rounded to whole pixels
    [199, 540, null], // not laid out yet: widths stay as they were
  ];
  for (const [workspace, requested, expected] of cases) {
    assert.deepEqual(paneWidths(workspace, requested), expected, `${workspace} ${requested}`);
  }
});
