import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { makeFlvSample, probeFlv, readMediaHead } from "../../../web/probe/index";
import sampleFile from "../../../web/probe/sample-file";

// An FLV made of explicit tags: [type, body] pairs after the 13-byte header.
function flv(tags: Array<[number, number[]]>, headerLength = 9): Uint8Array {
  const out = [0x46, 0x4c, 0x56, 1, 5, 0, 0, 0, headerLength, 0, 0, 0, 0];
  for (const [type, body] of tags) {
    const n = body.length;
    out.push(type, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff, 0, 0, 0, 0, 0, 0, 0, ...body);
    const prev = 11 + n;
    out.push(0, (prev >> 16) & 0xff, (prev >> 8) & 0xff, prev & 0xff);
  }
  return Uint8Array.from(out);
}
const video = (codec: number): [number, number[]] => [9, [0x10 | codec, 0, 0, 0, 1]];
const audio = (format: number): [number, number[]] => [8, [(format << 4) | 2, 0]];
const script = (): [number, number[]] => [18, [2, 0, 10, ...Buffer.from("onMetaData")]];

const expectedSample = Uint8Array.from([
  0x46, 0x4c, 0x56, 0x01, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00,
  0x09, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10,
  0x08, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x0d,
]);

test("the shipped sample is the 50-byte H.263 + MP3 file", () => {
  assert.deepEqual(sampleFile(), expectedSample);
  assert.deepEqual(makeFlvSample(2, 2), expectedSample);
});

test("makeFlvSample: video alone, and the audio byte", () => {
  const videoOnly = makeFlvSample(4);
  assert.equal(videoOnly.length, 33);
  assert.equal(videoOnly[4], 0x01);
  assert.equal(videoOnly[24], 0x14);
  const h264Aac = makeFlvSample(7, 10);
  assert.equal(h264Aac.length, 50);
  assert.equal(h264Aac[44], 0xa2);
});

const cases: Array<{ name: string; bytes: Uint8Array; webCodecs?: boolean; expect: Record<string, unknown> }> = [
  { name: "sample file", bytes: makeFlvSample(2, 2), webCodecs: false,
    expect: { kind: "flv", video: "H.263", audio: "MP3", videoCodecId: 2, audioCodecId: 2, h264: false, webCodecsH264: false, canPreview: true, reason: "可以试播。" } },
  { name: "VP6 + MP3", bytes: makeFlvSample(4, 2), webCodecs: false, expect: { video: "VP6", canPreview: true, reason: "可以试播。" } },
  { name: "VP6A + AAC", bytes: makeFlvSample(5, 10), webCodecs: false, expect: { video: "VP6A", audio: "AAC", canPreview: true } },
  { name: "H.263 + Nellymoser", bytes: makeFlvSample(2, 6), webCodecs: false, expect: { audio: "Nellymoser", canPreview: true } },
  { name: "H.263 + Nellymoser 16 kHz / 8 kHz", bytes: flv([video(2), audio(4)]), webCodecs: false, expect: { audio: "Nellymoser16", canPreview: true } },
  { name: "H.264 + AAC with WebCodecs", bytes: makeFlvSample(7, 10), webCodecs: true,
    expect: { video: "H.264", audio: "AAC", h264: true, webCodecsH264: true, canPreview: true, reason: "可以试播。" } },
  { name: "H.264 + AAC without WebCodecs", bytes: makeFlvSample(7, 10), webCodecs: false,
    expect: { h264: true, canPreview: false, reason: "这部 H.264 FLV 需要 WebCodecs。当前浏览器没有，改为转成 MP4。" } },
  { name: "unknown video id 12", bytes: makeFlvSample(12, 2), webCodecs: true,
    expect: { video: "video:12", videoCodecId: 12, canPreview: false, reason: "video:12 无法直接播放，需要转码。" } },
  { name: "screen video", bytes: makeFlvSample(3), webCodecs: true, expect: { video: "Screen", canPreview: false, reason: "Screen 无法直接播放，需要转码。" } },
  { name: "screen video 2", bytes: makeFlvSample(6), webCodecs: true, expect: { video: "Screen2", canPreview: false } },
  { name: "unnamed audio 3", bytes: makeFlvSample(2, 3), webCodecs: true, expect: { audio: "audio:3", canPreview: false, reason: "audio:3 需要先转成 AAC。" } },
  { name: "PCM", bytes: makeFlvSample(2, 0), webCodecs: true, expect: { audio: "PCM", audioCodecId: 0, canPreview: false, reason: "PCM 需要先转成 AAC。" } },
  { name: "ADPCM", bytes: makeFlvSample(4, 1), webCodecs: true, expect: { audio: "ADPCM", canPreview: false, reason: "ADPCM 需要先转成 AAC。" } },
  { name: "screen video with Speex: video reason first", bytes: makeFlvSample(3, 11), webCodecs: true,
    expect: { audio: "Speex", canPreview: false, reason: "Screen 无法直接播放，需要转码。" } },
  { name: "H.264 with Speex, no WebCodecs: audio reason first", bytes: makeFlvSample(7, 11), webCodecs: false,
    expect: { canPreview: false, reason: "Speex 需要先转成 AAC。" } },
  { name: "header alone", bytes: makeFlvSample(2).slice(0, 13), webCodecs: false,
    expect: { kind: "flv", video: undefined, audio: undefined, canPreview: true, reason: "可以试播。" } },
  { name: "first tag of data size 0", bytes: flv([[9, []], video(3)]), webCodecs: false, expect: { kind: "flv", video: undefined, canPreview: true } },
  { name: "first tag running past the end", bytes: makeFlvSample(3).slice(0, 27), webCodecs: false, expect: { kind: "flv", video: undefined, canPreview: true } },
  { name: "header length field not 9", bytes: flv([video(3)], 200), webCodecs: false, expect: { video: "Screen", canPreview: false } },
  { name: "script tag, then audio, then video", bytes: flv([script(), audio(11), video(2)]), webCodecs: false,
    expect: { video: "H.263", audio: "Speex", canPreview: false } },
  { name: "type byte with extra bits is passed over", bytes: flv([[0x29, [0x13, 0, 0, 0, 1]], video(2)]), webCodecs: false,
    expect: { video: "H.263", canPreview: true } },
  { name: "40 script tags hide a later video tag", bytes: flv([...Array.from({ length: 40 }, script), video(3)]), webCodecs: false,
    expect: { kind: "flv", video: undefined, canPreview: true } },
  { name: "39 script tags still reach the video tag", bytes: flv([...Array.from({ length: 39 }, script), video(3)]), webCodecs: false,
    expect: { video: "Screen", canPreview: false } },
  { name: "MP4 (ftyp at 4) is taken as F4V", bytes: Uint8Array.from([0, 0, 0, 0x18, ...Buffer.from("ftypisom")]), webCodecs: false,
    expect: { kind: "f4v", h264: true, canPreview: true, reason: "F4V 先试播。无法播放时再转成 MP4。", video: undefined } },
  { name: "8 bytes beginning with FLV", bytes: makeFlvSample(2).slice(0, 8), webCodecs: true,
    expect: { kind: "unknown", h264: false, canPreview: false, reason: "文件不是 FLV 或 F4V。" } },
  { name: "empty input", bytes: new Uint8Array(0), webCodecs: true, expect: { kind: "unknown", canPreview: false } },
  { name: "foreign bytes", bytes: Uint8Array.from(Buffer.from("GIF89a......")), webCodecs: true, expect: { kind: "unknown", video: undefined } },
];

test("probe verdicts", async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      const result = await probeFlv(c.bytes, c.webCodecs) as unknown as Record<string, unknown>;
      for (const [key, value] of Object.entries(c.expect)) {
        if (value === undefined) assert.ok(!(key in result), `${key} must be absent`);
        else assert.equal(result[key], value, key);
      }
    });
  }
});

test("result fields keep their order in JSON", async () => {
  const flvKeys = Object.keys(await probeFlv(makeFlvSample(7, 10), true));
  assert.deepEqual(flvKeys, ["kind", "video", "audio", "videoCodecId", "audioCodecId", "h264", "webCodecsH264", "canPreview", "reason"]);
  const f4vKeys = Object.keys(await probeFlv(Uint8Array.from([0, 0, 0, 0x18, ...Buffer.from("ftypf4v ")]), false));
  assert.deepEqual(f4vKeys, ["kind", "h264", "webCodecsH264", "canPreview", "reason"]);
});

test("a raw buffer is probed like its bytes, and no WebCodecs means false", async () => {
  const sample = makeFlvSample(7, 10);
  const result = await probeFlv(sample.buffer as ArrayBuffer);
  assert.equal(result.video, "H.264");
  // Node has no VideoDecoder, so the probe's own question answers false.
  assert.equal(result.webCodecsH264, false);
  assert.equal(result.canPreview, false);
});

test("readMediaHead asks for a byte range and reports failures by status", async () => {
  const seen: string[] = [];
  const body = Buffer.from(makeFlvSample(2, 2));
  const server = createServer((req, res) => {
    seen.push(String(req.headers.range));
    if (req.url === "/gone") { res.writeHead(416); res.end(); return; }
    if (req.url === "/missing") { res.writeHead(404); res.end(); return; }
    if (req.url === "/whole") { res.writeHead(200); res.end(body); return; }
    res.writeHead(206, { "Content-Range": `bytes 0-9/${body.length}` });
    res.end(body.subarray(0, 10));
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  try {
    assert.equal((await readMediaHead(`${base}/part`, 10)).length, 10);
    assert.equal((await readMediaHead(`${base}/whole`)).length, 50);
    await assert.rejects(readMediaHead(`${base}/gone`), { message: "无法读取媒体头部（416）。" });
    await assert.rejects(readMediaHead(`${base}/missing`), { message: "无法读取媒体头部（404）。" });
    assert.deepEqual(seen, ["bytes=0-9", "bytes=0-262143", "bytes=0-262143", "bytes=0-262143"]);
  } finally {
    server.close();
  }
});
