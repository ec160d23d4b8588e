import { test } from "node:test";
import assert from "node:assert/strict";
import { conversionArguments, inputExtension } from "../../../web/local-open/converter.ts";

test("input file extension from the source name", () => {
  const cases: Array<[string, string]> = [
    ["Clip.AVI", ".avi"],
    ["a.mkv", ".mkv"],
    ["a.3g2", ".3g2"],
    ["movie.mpg", ".flv"],
    ["capture", ".flv"],
    ["a.avi.wmv", ".wmv"],
  ];
  for (const [name, expected] of cases) assert.equal(inputExtension(name), expected, name);
});

test("the converter runs x264 veryfast crf 23 with AAC and the index in front", () => {
  assert.deepEqual(conversionArguments("input.avi"), [
    "-i", "input.avi", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
    "-c:a", "aac", "-movflags", "+faststart", "output.mp4",
  ]);
});
