// Every skin against the look its table gives (centre button, bar, tracks,
// floating panels), with screenshots of each playing, paused and with the
// playlist open saved as test artifacts for people to look at.
import { test } from "node:test";
import assert from "node:assert/strict";
import { saveScreenshot, useBrowserSetup } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = useBrowserSetup(async () => {
  const scene = await makeMedia("player/scene.mp4", [
    "-f", "lavfi", "-i", "gradients=s=640x360:c0=0x1d2b3a:c1=0x5a3d2b:speed=0.02:rate=25", "-f", "lavfi", "-i", "sine",
    "-t", "8", "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
  ]);
  return scene.slice(0, scene.lastIndexOf("/"));
});

interface SkinLook {
  skin: string;
  palette: string; // the palette the screenshots use
  play: [number, number, string]; // centre button width, height, corner radius
  bar: number;
  icon: number;
  track: string;
  fill: string | "accent"; // a fixed track colour, or the palette's accent
  inset: number | null; // floating panel distance from the stage edges
}

const looks: SkinLook[] = [
  { skin: "modern", palette: "azure", play: [66, 66, "50%"], bar: 40, icon: 40, track: "3px", fill: "#fff", inset: null },
  { skin: "minimal", palette: "graphite", play: [58, 58, "50%"], bar: 34, icon: 32, track: "2px", fill: "#fff", inset: null },
  { skin: "classic", palette: "amber", play: [64, 64, "14px"], bar: 38, icon: 38, track: "4px", fill: "#ff6432", inset: 10 },
  { skin: "studio", palette: "midnight", play: [66, 66, "0px"], bar: 40, icon: 40, track: "3px", fill: "#7c5cff", inset: null },
  { skin: "cinema", palette: "crimson", play: [92, 48, "24px"], bar: 40, icon: 40, track: "3px", fill: "#e11d48", inset: 12 },
  { skin: "soft", palette: "ocean", play: [68, 68, "44% 56% 52% 48% / 52% 44% 56% 48%"], bar: 40, icon: 40, track: "5px", fill: "#38bdf8", inset: 14 },
  { skin: "frame", palette: "graphite", play: [62, 62, "6px"], bar: 40, icon: 40, track: "3px", fill: "accent", inset: null },
  { skin: "neon", palette: "ocean", play: [64, 64, "50%"], bar: 40, icon: 40, track: "4px", fill: "accent", inset: null },
  { skin: "luxe", palette: "gold", play: [68, 68, "50%"], bar: 40, icon: 40, track: "4px", fill: "accent", inset: 16 },
  { skin: "arc", palette: "sapphire", play: [70, 70, "50%"], bar: 36, icon: 36, track: "4px", fill: "accent", inset: null },
  { skin: "pro", palette: "azure", play: [60, 60, "10px"], bar: 36, icon: 34, track: "3px", fill: "accent", inset: null },
  { skin: "vinyl", palette: "copper", play: [72, 72, "50%"], bar: 40, icon: 40, track: "5px", fill: "accent", inset: 12 },
];

test("each skin has its own look", { timeout: 180000 }, async (t) => {
  const seen = new Set<string>();
  for (const look of looks) {
    await t.test(look.skin, async () => {
      const { page, consoleErrors } = await openPlayerPage(setup.browser, setup.pages.url, "module", { width: 940, height: 420 });
      await page.evaluate(({ look, url }) => window.make({
        width: 640, height: 360, skin: look.skin, palette: "forest", showPlaylist: true, showSkin: true, showFile: true, showUrl: true,
        showRepeatOne: true, showRepeatList: true, loop: true,
        config: { playlist: [
          { title: "Evening light over the harbour, second take", type: "video", url, clickUrl: "https://example.com/" },
          { title: "Studio session", type: "video", url }, { title: "", type: "video", url: url + "?copy" },
        ] },
      }), { look, url: new URL("scene.mp4", setup.media.url).href });
      await waitForEvent(page, "ready");
      await page.mouse.move(930, 410);
      const measured = await page.evaluate(() => {
        const root = document.querySelector<HTMLElement>(".tovi-player")!;
        const play = getComputedStyle(root.querySelector(".tovi-bigplay")!);
        const stage = root.querySelector(".tovi-stage")!.getBoundingClientRect();
        const chrome = root.querySelector(".tovi-chrome")!.getBoundingClientRect();
        const next = root.querySelector<HTMLElement>("[aria-label='Next']")!.getBoundingClientRect();
        return {
          play: [parseFloat(play.width), parseFloat(play.height), play.borderRadius],
          bar: root.querySelector(".tovi-bar")!.getBoundingClientRect().height,
          icon: next.width,
          track: getComputedStyle(root.querySelector(".tovi-seek")!).getPropertyValue("--track").trim(),
          fill: getComputedStyle(root).getPropertyValue("--fill").trim(),
          accent: getComputedStyle(root).getPropertyValue("--accent").trim(),
          inset: [chrome.left - stage.left, stage.bottom - chrome.bottom],
          arc: [(chrome.left - stage.left) / stage.width, stage.bottom - chrome.bottom],
          signature: [play.backgroundImage, play.clipPath, getComputedStyle(root.querySelector(".tovi-chrome")!).backgroundImage,
            getComputedStyle(root.querySelector(".tovi-chrome")!).borderRadius].join("|"),
        };
      });
      assert.deepEqual(measured.play, look.play, "centre play button");
      assert.equal(measured.bar, look.bar, "bar height");
      assert.equal(measured.icon, look.icon, "icon button size");
      assert.equal(measured.track, look.track, "track");
      // The forest palette is on: fixed track colours ignore it, the rest follow it.
      assert.equal(measured.fill, look.fill === "accent" ? "#15803d" : look.fill, "track colour");
      assert.equal(measured.accent, "#15803d");
      if (look.inset !== null) assert.deepEqual(measured.inset, [look.inset, look.inset], "floating panel");
      if (look.skin === "arc") assert.deepEqual([Math.round(measured.arc[0] * 100), measured.arc[1]], [10, 18], "floating pill");
      if (look.skin === "studio") assert.match(measured.signature, /polygon/);
      assert.ok(!seen.has(measured.signature), "the same centre button and bar as another skin");
      seen.add(measured.signature);

      await page.evaluate((p) => window.player.setPalette(p), look.palette);
      await saveScreenshot(page, `player-skin-${look.skin}-paused`);
      await page.click(".tovi-chrome [aria-label='Playlist']");
      await page.evaluate(() => window.player.play());
      await page.waitForFunction(() => window.events.some(([n, p]) => n === "time" && p.current > 1));
      await page.mouse.move(300, 250);
      await page.waitForTimeout(250);
      await saveScreenshot(page, `player-skin-${look.skin}-playing-list`);
      assert.deepEqual(consoleErrors, []);
      await page.context().close();
    });
  }
});
