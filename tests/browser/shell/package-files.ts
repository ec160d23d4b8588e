// Reading a built package back in the tests: its file list, its files, its
// local bytes table, and dropping named files on the builder's media list.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import type { Page } from "playwright-core";
import { pixelNear, screenPicture } from "../pictures.ts";

export function packageFiles(folder: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else found.push(relative(folder, path));
    }
  };
  walk(folder);
  return found.sort();
}

export const readText = (folder: string, path: string) => readFileSync(join(folder, path), "utf8");

// The table of runtime/local-bytes.js as [key, bytes] pairs in script order.
export function localBytes(folder: string): Array<[string, Buffer]> {
  const text = readText(folder, "runtime/local-bytes.js");
  const match = /^window\.BRELVIN_BYTES=(\{.*\});$/s.exec(text);
  if (!match) throw new Error(`runtime/local-bytes.js is not one table: ${text.slice(0, 80)}`);
  const table = JSON.parse(match[1]) as Record<string, string>;
  return Object.entries(table).map(([key, base64]) => [key, Buffer.from(base64, "base64")]);
}

// Drops files on the media list under any name, the bytes fetched from `base`
// (a fixture server) by their fixture name.
export async function dropNamed(page: Page, base: string, files: Array<[fixture: string, name: string]>): Promise<void> {
  await page.evaluate(async ({ base, files }) => {
    const transfer = new DataTransfer();
    for (const [fixture, name] of files) transfer.items.add(new File([await (await fetch(base + fixture)).blob()], name));
    document.getElementById("drop-zone")!.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { base, files });
}

// Runs "Build Player" and collects every status text until the build ends.
export async function runBuild(page: Page): Promise<string[]> {
  await page.evaluate(() => {
    const seen: string[] = ((window as unknown as { __buildStatus: string[] }).__buildStatus = []);
    const line = document.getElementById("status-text")!;
    new MutationObserver(() => seen.push(line.textContent ?? "")).observe(line, { childList: true, characterData: true, subtree: true });
  });
  await page.click("#btn-build");
  await page.waitForFunction(() => !(document.getElementById("btn-build") as HTMLButtonElement).disabled, null, { timeout: 60_000 });
  return page.evaluate(() => (window as unknown as { __buildStatus: string[] }).__buildStatus);
}

// The percentages the status line showed between the steps ("Player saved." is 100).
export function percentages(statuses: string[]): number[] {
  const values: number[] = [];
  for (const text of statuses) {
    const match = /^Building the player (\d+)%$/.exec(text);
    if (match) values.push(Number(match[1]));
    else if (text === "Player saved." && values.at(-1) !== 100) values.push(100);
  }
  return values;
}

// Waits until the runtime element shows the demo movie's red ground.
export async function waitForDemoMovie(page: Page, timeout = 30_000): Promise<void> {
  const deadline = Date.now() + timeout;
  let share = 0;
  while (Date.now() < deadline) {
    const stage = page.locator("brelvin-player").first();
    if (await stage.count()) {
      const { rgba } = await screenPicture(stage);
      let red = 0;
      // Within 15 of the ground's colour on each channel.
      for (let i = 0; i < rgba.length; i += 4) if (pixelNear(rgba, i, 0xf41612, 15)) red++;
      share = red / (rgba.length / 4);
      if (share > 0.3) return;
    }
    await page.waitForTimeout(250);
  }
  throw new Error(`the demo movie does not show (red share ${share.toFixed(2)})`);
}

export async function waitForVideoPlaying(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const video = document.querySelector<HTMLVideoElement>("#player video");
    return !!video && video.currentTime > 0.2 && video.videoWidth === 160;
  }, null, { timeout: 30_000 });
}
