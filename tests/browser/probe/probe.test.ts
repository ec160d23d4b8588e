// The FLV probe module in Chromium against real files: the corpus FLV, FLVs
// written by ffmpeg with each codec it can put into FLV, cut and empty files,
// and the ranged head read over loopback.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { fixturesDir, launchBrowser, openPage, sharedDir, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";

let browser: Browser;
let pages: RunningServer;
let media: RunningServer;
let page: Page;
const dir = join(fixturesDir, "probe");

// Video encoder, audio encoder, sample rate → the ids the probe must find.
const written: Array<{ name: string; video: string; audio: string; rate: number; expect: { video: string; audio: string; canPreview: boolean | "webcodecs"; reason: string | null } }> = [
  { name: "h263-mp3.flv", video: "flv1", audio: "libmp3lame", rate: 22050, expect: { video: "H.263", audio: "MP3", canPreview: true, reason: "可以试播。" } },
  { name: "h264-aac.flv", video: "libx264", audio: "aac", rate: 44100, expect: { video: "H.264", audio: "AAC", canPreview: "webcodecs", reason: null } },
  { name: "h263-nellymoser.flv", video: "flv1", audio: "nellymoser", rate: 22050, expect: { video: "H.263", audio: "Nellymoser", canPreview: true, reason: "可以试播。" } },
  { name: "h263-nellymoser8.flv", video: "flv1", audio: "nellymoser", rate: 8000, expect: { video: "H.263", audio: "Nellymoser8", canPreview: true, reason: "可以试播。" } },
  { name: "h263-adpcm.flv", video: "flv1", audio: "adpcm_swf", rate: 22050, expect: { video: "H.263", audio: "ADPCM", canPreview: false, reason: "ADPCM 需要先转成 AAC。" } },
  { name: "h263-pcm.flv", video: "flv1", audio: "pcm_u8", rate: 22050, expect: { video: "H.263", audio: "PCM", canPreview: false, reason: "PCM 需要先转成 AAC。" } },
  { name: "h263-pcm-le.flv", video: "flv1", audio: "pcm_s16le", rate: 22050, expect: { video: "H.263", audio: "audio:3", canPreview: false, reason: "audio:3 需要先转成 AAC。" } },
  { name: "h263-speex.flv", video: "flv1", audio: "libspeex", rate: 16000, expect: { video: "H.263", audio: "Speex", canPreview: false, reason: "Speex 需要先转成 AAC。" } },
];

before(async () => {
  mkdirSync(dir, { recursive: true });
  for (const file of written) {
    await makeMedia(`probe/${file.name}`, [
      "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i", "sine", "-t", "0.5",
      "-c:v", file.video, "-pix_fmt", "yuv420p", "-c:a", file.audio, "-ar", String(file.rate), "-ac", "1", "-shortest",
    ]);
  }
  const corpus = join(sharedDir, "corpus/flv");
  for (const name of readdirSync(corpus)) copyFileSync(join(corpus, name), join(dir, `corpus-${name}`));
  const h263 = readFileSync(join(dir, "h263-mp3.flv"));
  writeFileSync(join(dir, "cut-13.flv"), h263.subarray(0, 13));
  writeFileSync(join(dir, "cut-mid-tag.flv"), h263.subarray(0, 40));
  writeFileSync(join(dir, "empty.flv"), new Uint8Array(0));
  // Larger than the head: only the first 256 KiB may travel.
  writeFileSync(join(dir, "large.flv"), Buffer.concat([h263, Buffer.alloc(400000, 7)]));
  pages = await startPageServer();
  media = await startFixtureServer(dir);
  browser = await launchBrowser();
  page = (await openPage(browser, new URL("runtime-files.json", pages.url).href)).page;
  await page.evaluate(async () => {
    (window as unknown as { probe: unknown }).probe = await import("/assets/flv-probe-Dn3vPFN2.js" as string);
  });
});

after(async () => {
  await browser?.close();
  await pages?.stop();
  await media?.stop();
});

interface Probed {
  result?: Record<string, unknown>;
  bytes?: number;
  failure?: string;
}

function probeAddress(name: string): Promise<Probed> {
  return page.evaluate(async (url) => {
    const api = (window as unknown as { probe: { readMediaHead(u: string): Promise<Uint8Array>; probeFlv(b: Uint8Array): Promise<Record<string, unknown>> } }).probe;
    try {
      const head = await api.readMediaHead(url);
      return { bytes: head.length, result: await api.probeFlv(head) };
    } catch (e) {
      return { failure: (e as Error).message };
    }
  }, new URL(name, media.url).href);
}

test("FLVs written by ffmpeg probe to their codecs' verdicts", { timeout: 60000 }, async (t) => {
  const webCodecs = await page.evaluate(() => (window as unknown as { probe: { hasWebCodecsH264(): Promise<boolean> } }).probe.hasWebCodecsH264());
  for (const file of written) {
    await t.test(file.name, async () => {
      const { result } = await probeAddress(file.name);
      assert.ok(result);
      const canPreview = file.expect.canPreview === "webcodecs" ? webCodecs : file.expect.canPreview;
      const reason = file.expect.reason ?? (webCodecs ? "可以试播。" : "这部 H.264 FLV 需要 WebCodecs。当前浏览器没有，改为转成 MP4。");
      assert.deepEqual(
        { kind: result.kind, video: result.video, audio: result.audio, webCodecsH264: result.webCodecsH264, canPreview: result.canPreview, reason: result.reason },
        { kind: "flv", video: file.expect.video, audio: file.expect.audio, webCodecsH264: webCodecs, canPreview, reason });
    });
  }
});

test("the page tree's sample FLV is the probe's own 50-byte sample", { timeout: 30000 }, async () => {
  const served = new Uint8Array(await (await fetch(new URL("media/sample-h263.flv", pages.url))).arrayBuffer());
  const built = await page.evaluate(() => [...(window as unknown as { probe: { makeFlvSample(v: number, a?: number): Uint8Array } }).probe.makeFlvSample(2, 2)]);
  assert.equal(served.length, 50);
  assert.deepEqual([...served], built);
});

test("the corpus FLV: VP6 with MP3 can be tried", { timeout: 30000 }, async () => {
  const { result } = await probeAddress("corpus-vp6f-mp3-frames_wide.flv");
  assert.deepEqual(result && [result.kind, result.video, result.audio, result.videoCodecId, result.audioCodecId, result.h264, result.canPreview, result.reason],
    ["flv", "VP6", "MP3", 4, 2, false, true, "可以试播。"]);
});

test("cut, empty and large files", { timeout: 30000 }, async () => {
  const rows: Array<[string, Probed]> = [
    ["cut-13.flv", { bytes: 13, result: { kind: "flv", canPreview: true, reason: "可以试播。" } }],
    ["cut-mid-tag.flv", { bytes: 40, result: { kind: "flv", canPreview: true, reason: "可以试播。" } }],
    ["empty.flv", { bytes: 0, result: { kind: "unknown", canPreview: false, reason: "文件不是 FLV 或 F4V。" } }],
    ["large.flv", { bytes: 262144, result: { kind: "flv", canPreview: true, reason: "可以试播。" } }],
  ];
  for (const [name, expected] of rows) {
    const probed = await probeAddress(name);
    assert.equal(probed.failure, undefined, name);
    assert.equal(probed.bytes, expected.bytes, name);
    for (const [key, value] of Object.entries(expected.result!)) assert.equal(probed.result![key], value, `${name} ${key}`);
  }
  assert.deepEqual(await probeAddress("absent.flv"), { failure: "无法读取媒体头部（404）。" });
});
