// FLV items on the real runtime through the FLV shell movie, served over
// loopback (a server that takes byte ranges): the picture moves, the
// duration arrives through "brelvinFlvMeta", a seek lands on the key frame
// before it, pause holds the picture, and the item's end advances the
// playlist.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeMedia } from "../media.ts";
import { screenPicture } from "../pictures.ts";
import { usePlayerSetup } from "./fixtures.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

// 4 s at 25 fps, a key frame every second, indexed in the metadata; MP3 sound.
const flvArgs = ["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
  "-t", "4", "-c:v", "flv1", "-g", "25", "-c:a", "libmp3lame", "-ar", "22050", "-flvflags", "add_keyframe_index"];

const differs = (a: Uint8Array, b: Uint8Array) => a.some((v, i) => v !== b[i]);

test("an FLV plays through the shell: picture, duration, seek, pause and the playlist's next item", { timeout: 90000 }, async () => {
  await makeMedia("player/clip.flv", flvArgs);
  const { page, consoleErrors } = await openPlayerPage(setup.browser, setup.pages.url);
  const at = (name: string) => new URL(name, setup.media.url).href;
  await page.evaluate(({ flv, mp4 }) => window.make({
    width: 640, height: 360, autoplay: true,
    config: { playlist: [{ title: "clip", type: "flv", url: flv }, { title: "next", type: "video", url: mp4 }] },
  }), { flv: at("clip.flv"), mp4: at(setup.files.mp4b) });
  await waitForEvent(page, "play");
  await page.waitForFunction(() => document.querySelector(".tovi-duration")!.textContent === " / 0:04", undefined, { timeout: 15000 });
  const element = page.locator("brelvin-player");
  const first = await screenPicture(element);
  await page.waitForTimeout(400);
  assert.ok(differs(first.rgba, (await screenPicture(element)).rgba), "the picture moves");

  // Key frames sit at whole seconds: a seek to 2.6 s lands on the one at 2 s.
  await page.evaluate(() => window.player.seek(2.6));
  await page.waitForTimeout(150);
  const landed = await page.evaluate(() => window.player.engine.currentTime as number);
  assert.ok(landed >= 2 && landed < 2.6, `landed at ${landed}`);

  await page.evaluate(() => window.player.pause());
  await page.waitForTimeout(300);
  const held = await screenPicture(element);
  const heldTime = await page.evaluate(() => window.player.engine.currentTime as number);
  await page.waitForTimeout(500);
  assert.ok(!differs(held.rgba, (await screenPicture(element)).rgba), "the picture holds while paused");
  assert.equal(await page.evaluate(() => window.player.engine.currentTime as number), heldTime);

  await page.evaluate(() => window.player.play());
  await waitForEvent(page, "item-change", 2, 20000);
  const titles = await page.evaluate(() => window.events.filter(([n]) => n === "item-change").map(([, p]) => p.title));
  assert.deepEqual(titles, ["clip", "next"]);
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});
