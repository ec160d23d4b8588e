// Test media for the player, made with ffmpeg once per build tree: two short
// MP4 files, a WebM, an HLS VOD stream and a live-style copy of its playlist
// without the end tag.
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { fixturesDir, useBrowserSetup, type BrowserSetup } from "../harness.ts";
import { makeMedia } from "../media.ts";

const run = promisify(execFile);

export interface PlayerMedia {
  dir: string;
  mp4a: string;
  mp4b: string;
  webm: string;
  vod: string;
  live: string;
  liveWebm: string;
}

const card = (source: string, seconds: number) => [
  "-f", "lavfi", "-i", `${source}=size=320x180:rate=25`, "-f", "lavfi", "-i", "sine=frequency=440",
  "-t", String(seconds), "-shortest",
];

// Test files run side by side, so the stream is written in a folder of this
// process's own and moved into place whole; a process that finds it there
// already uses that one.
async function makeHlsStream(): Promise<string> {
  const folder = join(fixturesDir, "player/hls");
  const playlist = join(folder, "vod.m3u8");
  if (existsSync(playlist)) return playlist;
  const partial = `${folder}.partial-${process.pid}`;
  rmSync(partial, { recursive: true, force: true });
  mkdirSync(partial, { recursive: true });
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    ...card("testsrc2", 4), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac",
    "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", join(partial, "vod.m3u8")]);
  try {
    renameSync(partial, folder);
  } catch {
    rmSync(partial, { recursive: true, force: true });
  }
  return playlist;
}

export async function makePlayerMedia(): Promise<PlayerMedia> {
  const mp4a = await makeMedia("player/a.mp4", [...card("testsrc2", 2), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"]);
  await makeMedia("player/b.mp4", [...card("smptebars", 1.5), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"]);
  await makeMedia("player/c.webm", [...card("testsrc", 1.5), "-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus"]);
  // Written as a live stream: no duration in the header, so the element
  // reports an infinite one.
  await makeMedia("player/live.webm", [...card("testsrc", 2), "-an", "-c:v", "libvpx", "-b:v", "200k", "-f", "webm", "-live", "1"]);
  const vodPath = await makeHlsStream();
  // The same segments as a live stream: no end tag, no playlist type.
  const livePath = join(dirname(vodPath), "live.m3u8");
  const liveText = readFileSync(vodPath, "utf8").split("\n")
    .filter((line) => !line.startsWith("#EXT-X-ENDLIST") && !line.startsWith("#EXT-X-PLAYLIST-TYPE")).join("\n");
  const partial = `${livePath}.${process.pid}`;
  writeFileSync(partial, liveText);
  renameSync(partial, livePath);
  return { dir: dirname(mp4a), mp4a: "a.mp4", mp4b: "b.mp4", webm: "c.webm", vod: "hls/vod.m3u8", live: "hls/live.m3u8", liveWebm: "live.webm" };
}

export interface PlayerSetup extends BrowserSetup {
  files: PlayerMedia;
}

// For the test file that calls it: the page server, Chromium and the player
// media served over loopback; `prepare` may add files to the media folder
// before it is served.
export function usePlayerSetup(prepare?: (files: PlayerMedia) => void): PlayerSetup {
  return useBrowserSetup<PlayerSetup>(async (setup) => {
    setup.files = await makePlayerMedia();
    prepare?.(setup.files);
    return setup.files.dir;
  });
}
