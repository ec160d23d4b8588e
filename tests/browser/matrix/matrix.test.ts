// The compatibility matrix page in Chromium: the probed rows, the fixed rows
// and the verdict for a file the user picks.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { buildDir, launchBrowser, openPage, saveScreenshot, startPageServer, type RunningServer } from "../harness.ts";

let browser: Browser;
let server: RunningServer;
let scratch: string;

before(async () => {
  server = await startPageServer();
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), "vantreo-matrix-"));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

async function openMatrix(): Promise<{ page: Page; consoleErrors: string[]; webCodecs: boolean }> {
  const opened = await openPage(browser, `${server.url}matrix/index.html`);
  await opened.page.locator("#matrix tr").nth(8).waitFor();
  // The page's own answer, asked the same way the probe asks it.
  const webCodecs = await opened.page.evaluate(async () => {
    try {
      const decoder = (window as { VideoDecoder?: { isConfigSupported?: (c: object) => Promise<{ supported?: boolean }> } })
        .VideoDecoder;
      if (!decoder?.isConfigSupported) return false;
      return (await decoder.isConfigSupported({ codec: "avc1.42E01E" })).supported === true;
    } catch {
      return false;
    }
  });
  return { ...opened, webCodecs };
}

const rowsOf = (page: Page): Promise<string[][]> =>
  page.$$eval("#matrix tr", (rows) => (rows as HTMLTableRowElement[]).map((row) => [...row.cells].map((cell) => cell.textContent ?? "")));

test("the matrix shows the five probed samples and the three fixed rows", async () => {
  const { page, consoleErrors, webCodecs } = await openMatrix();
  const h264 = webCodecs
    ? ["允许试播", "可以试播。"]
    : ["转码", "这部 H.264 FLV 需要 WebCodecs。当前浏览器没有，改为转成 MP4。"];
  assert.deepEqual(await rowsOf(page), [
    ["样本", "分类", "外壳试播", "说明"],
    ["1 FLV / H.263 + MP3", "flv / H.263 / MP3", "允许试播", "可以试播。"],
    ["2 FLV / VP6 + MP3", "flv / VP6 / MP3", "允许试播", "可以试播。"],
    ["3 FLV / H.264 + AAC", "flv / H.264 / AAC", ...h264],
    ["4 FLV / Nellymoser", "flv / H.263 / Nellymoser", "允许试播", "可以试播。"],
    ["5 F4V / H.264", "f4v", "允许试播", "F4V 先试播。无法播放时再转成 MP4。"],
    ["6 MP4 / H.264 + AAC", "HTML5", "放入真实文件", "直接播放。"],
    ["7 SWF 内嵌 FLV", "用户 SWF", "放入真实文件", "不提取内部视频。"],
    ["8 SWF 外部加载 FLV", "用户 SWF", "放入真实文件", "不提取内部视频。"],
  ]);
  assert.equal(await page.locator("#matrix tr").first().locator("th").count(), 4);
  assert.equal(await page.title(), "FLV 兼容性矩阵");
  assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
  await saveScreenshot(page, "matrix");
  assert.deepEqual(consoleErrors, []);
});

test("picking a file shows its name and the probe's verdict as JSON", async () => {
  const { page, webCodecs } = await openMatrix();
  const textFile = join(scratch, "notes.txt");
  writeFileSync(textFile, "plain words, not a video\n");
  const cases: [string, Record<string, unknown>][] = [
    [join(buildDir, "pages/media/sample-h263.flv"), {
      kind: "flv", video: "H.263", audio: "MP3", videoCodecId: 2, audioCodecId: 2,
      h264: false, webCodecsH264: webCodecs, canPreview: true, reason: "可以试播。",
    }],
    [textFile, { kind: "unknown", h264: false, webCodecsH264: webCodecs, canPreview: false, reason: "文件不是 FLV 或 F4V。" }],
  ];
  for (const [path, verdict] of cases) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    await page.setInputFiles("#sample", { name, mimeType: "application/octet-stream", buffer: readFileSync(path) });
    const result = page.locator("#sample-result");
    await result.filter({ hasText: name }).waitFor();
    // Name, a line break, then the verdict indented by two spaces in its field order.
    assert.equal(await result.textContent(), `${name}\n${JSON.stringify(verdict, null, 2)}`);
  }
});
