// Test media for the player, made with ffmpeg once per build tree: two short
// MP4 files, a WebM, an HLS VOD stream, a live-style copy of its playlist
// without the end tag, and a longer live stream with a seekable window.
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
  // A live stream with a seekable window of about 30 s.
  dvr: string;
  liveWebm: string;
}

const card = (source: string, seconds: number) => [
  "-f", "lavfi", "-i", `${source}=size=320x180:rate=25`, "-f", "lavfi", "-i", "sine=frequency=440",
  "-t", String(seconds), "-shortest",
];

// Test files run side by side, so a stream is written in a folder of this
// process's own and moved into place whole; a process that finds it there
// already uses that one.
async function makeHlsStream(folderName: string, playlistName: string, seconds: number, encode: string[]): Promise<string> {
  const folder = join(fixturesDir, "player", folderName);
  const playlist = join(folder, playlistName);
  if (existsSync(playlist)) return playlist;
  const partial = `${folder}.partial-${process.pid}`;
  rmSync(partial, { recursive: true, force: true });
  mkdirSync(partial, { recursive: true });
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...card("testsrc2", seconds), ...encode,
    "-f", "hls", "-hls_time", "1", join(partial, playlistName)]);
  try {
    renameSync(partial, folder);
  } catch {
    rmSync(partial, { recursive: true, force: true });
  }
  return playlist;
}

// A playlist as a live stream sees it: the end tag (and a VOD type) gone.
function writeLiveCopy(source: string, name: string): void {
  const livePath = join(dirname(source), name);
  const liveText = readFileSync(source, "utf8").split("\n")
    .filter((line) => !line.startsWith("#EXT-X-ENDLIST") && !line.startsWith("#EXT-X-PLAYLIST-TYPE:VOD")).join("\n");
  const partial = `${livePath}.${process.pid}`;
  writeFileSync(partial, liveText);
  renameSync(partial, livePath);
}

export async function makePlayerMedia(): Promise<PlayerMedia> {
  const mp4a = await makeMedia("player/a.mp4", [...card("testsrc2", 2), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"]);
  await makeMedia("player/b.mp4", [...card("smptebars", 1.5), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"]);
  await makeMedia("player/c.webm", [...card("testsrc", 1.5), "-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus"]);
  // Written as a live stream: no duration in the header, so the element
  // reports an infinite one.
  await makeMedia("player/live.webm", [...card("testsrc", 2), "-an", "-c:v", "libvpx", "-b:v", "200k", "-f", "webm", "-live", "1"]);
  const vodPath = await makeHlsStream("hls", "vod.m3u8", 4,
    ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-hls_playlist_type", "vod"]);
  // The same segments as a live stream: no end tag, no playlist type.
  writeLiveCopy(vodPath, "live.m3u8");
  // A live stream whose playlist keeps every segment (an event stream): a
  // window long enough to seek in.
  const eventPath = await makeHlsStream("hls-event", "event.m3u8", 30,
    ["-s", "160x90", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-an", "-hls_playlist_type", "event"]);
  writeLiveCopy(eventPath, "dvr.m3u8");
  return { dir: dirname(mp4a), mp4a: "a.mp4", mp4b: "b.mp4", webm: "c.webm", vod: "hls/vod.m3u8", live: "hls/live.m3u8", dvr: "hls-event/dvr.m3u8", liveWebm: "live.webm" };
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
