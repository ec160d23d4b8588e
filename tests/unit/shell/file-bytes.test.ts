import { test } from "node:test";
import assert from "node:assert/strict";
import { quietReadBytes, readWholeFile } from "../../../web/shell/file-bytes.ts";

test("a whole read returns every byte; only a large file reports progress, rising to 100", async () => {
  const pattern = (size: number) => Uint8Array.from({ length: size }, (_, i) => (i * 7 + (i >> 9)) & 0xff);
  for (const size of [0, 1000, quietReadBytes, quietReadBytes * 2 + 12345]) {
    const bytes = pattern(size);
    const seen: number[] = [];
    const read = await readWholeFile(new Blob([bytes]), (percent) => seen.push(percent));
    assert.deepEqual(read, bytes, `size ${size}`);
    if (size <= quietReadBytes) assert.deepEqual(seen, [], `size ${size}`);
    else {
      assert.equal(seen.at(-1), 100);
      assert.ok(seen.every((p, i) => i === 0 || p > seen[i - 1]), `rising: ${seen}`);
    }
  }
});
