// The demo movie on the demo page, in the bare runtime and in the page's own
// player: the red ground, the line, the caption and the swinging ball, read
// back from the screen; the player starts it without a click.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { saveScreenshot, useBrowserSetup } from "../harness.ts";
import { pixelNear, screenPicture, type Picture } from "../pictures.ts";

const setup = useBrowserSetup();

const near = (picture: Picture, x: number, y: number, colour: number, tolerance = 12): boolean =>
  pixelNear(picture.rgba, (Math.round(y) * picture.width + Math.round(x)) * 4, colour, tolerance);

// Mean x of the ball's amber pixels along the line, in movie pixels.
function ballCentre(picture: Picture, scale: number): number {
  const xs: number[] = [];
  for (let x = 0; x < picture.width; x++) if (near(picture, x, 250 * scale + 20 * scale, 0xe2a23b)) xs.push(x);
  assert.ok(xs.length > 0, "the ball is on the stage");
  return xs.reduce((sum, x) => sum + x, 0) / xs.length / scale;
}

// The movie's picture: red ground, dark line, cream caption and a ball that moves.
async function checkPicture(page: Page, selector: string): Promise<void> {
  const first = await screenPicture(page.locator(selector));
  const scale = first.width / 800;
  assert.ok(near(first, 4, 4, 0xf41612), "the movie's own red ground covers the stage");
  // Points the ball never covers: it swings between x = 58 and 702 with its edge.
  assert.ok(near(first, 50 * scale, 250 * scale, 0xf41612) && near(first, 720 * scale, 250 * scale - 1, 0x1c1d18, 40)
    && near(first, 750 * scale, 250 * scale, 0xf41612), "the dark line runs along y = 250 from x = 60 to 740");
  let cream = 0;
  for (let y = 48 * scale; y < 128 * scale; y++) {
    for (let x = 60 * scale; x < 400 * scale; x++) if (near(first, x, y, 0xf3f0e4, 24)) cream++;
  }
  assert.ok(cream > 200, `the cream caption shows (${cream} pixels)`);
  const before = ballCentre(first, scale);
  assert.ok(before >= 100 - 45 && before <= 660 + 45, `ball at ${before}`);
  let after = before;
  for (let tries = 0; tries < 30 && Math.abs(after - before) <= 2; tries++) {
    after = ballCentre(await screenPicture(page.locator(selector)), scale);
  }
  assert.ok(Math.abs(after - before) > 2, `the ball moves (${before} then ${after})`);
}

test("the runtime runs the demo movie: ground, line, caption and a swinging ball", async () => {
  const page = await (await setup.browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  await page.goto(setup.pages.url);
  const started = await page.evaluate(async () => {
    const source = (window as { BrelvinPlayer?: { newest(): { createPlayer(): HTMLElement } | null } }).BrelvinPlayer?.newest();
    if (!source) return "no runtime source";
    const element = source.createPlayer();
    element.id = "bare-runtime";
    element.style.cssText = "display:block;width:800px;height:450px";
    document.body.prepend(element);
    const control = (element as unknown as { brelvin(): { load(o: object): Promise<void>; resume(): void } }).brelvin();
    const movie = new Uint8Array(await (await fetch("media/demo.swf")).arrayBuffer());
    await control.load({ data: movie, autoplay: "off", splashScreen: false, unmuteOverlay: "hidden" });
    control.resume();
    return "started";
  });
  assert.equal(started, "started");
  await checkPicture(page, "#bare-runtime");
});

test("the demo movie plays at once, draws its picture and swings its ball", async () => {
  const page = await (await setup.browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  const engineLoads: string[] = [];
  page.on("request", (request) => { if (/\/engine\.js/.test(request.url())) engineLoads.push(request.url()); });
  await page.goto(setup.pages.url);
  await page.locator("#player .tovi-player.is-playing brelvin-player").waitFor({ timeout: 15000 });
  // The player found the runtime the page had loaded and asked for no script of its own.
  assert.equal(engineLoads.length, 1);

  // Play time counts by the wall clock, since a movie reports no time of its own.
  // The control bar hides itself while playing, so the time is read, not looked at.
  await page.locator("#player .tovi-time", { hasText: "0:02" }).waitFor({ state: "attached", timeout: 15000 });

  await checkPicture(page, "#player brelvin-player");
  await saveScreenshot(page, "demo-plays");
});
