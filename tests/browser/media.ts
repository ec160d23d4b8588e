// Test media made with ffmpeg at test time and cached in the build tree.
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, renameSync } from "node:fs";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { fixturesDir } from "./harness.ts";

const run = promisify(execFile);

// `ffmpegArgs` are the arguments between the inputs and the output file; the
// output goes to <build>/fixtures/<name>. Made once, then reused.
export async function makeMedia(name: string, ffmpegArgs: string[]): Promise<string> {
  const out = join(fixturesDir, name);
  if (existsSync(out)) return out;
  mkdirSync(dirname(out), { recursive: true });
  const ext = name.slice(name.lastIndexOf("."));
  // A playlist names its segments after itself, so it is written in place.
  if (ext === ".m3u8") {
    await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...ffmpegArgs, out]);
    return out;
  }
  const partial = join(dirname(out), `.partial-${process.pid}-${name.replace(/[\\/]/g, "_")}`);
  const tmp = partial + ext;
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...ffmpegArgs, tmp]);
  renameSync(tmp, out);
  return out;
}
