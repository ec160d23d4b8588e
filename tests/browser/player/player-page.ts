// A blank page on the page server's origin that loads the player (module or
// classic build) and records every event of the players it makes, so tests
// drive the real bundles and read what the player reported.
import type { Browser, Page } from "playwright-core";
import { newPage, type OpenedPage } from "../harness.ts";

export type Build = "module" | "classic";

// What the recorder puts on the page, typed loosely for the tests' in-page code.
declare global {
  interface Window {
    player: any;
    playerApi: any;
    events: [string, any][];
    make(options: Record<string, unknown>): boolean;
  }
}

const eventNames = ["ready", "item-change", "play", "pause", "ended", "time", "error", "probe", "needs-transcode", "destroy"];

// In-page: window.make(options) creates a player on #host (or options.container)
// and records its events in window.events as [name, payload] pairs.
function installRecorder(names: string[]): void {
  const w = window as unknown as Record<string, unknown>;
  w.events = [] as unknown[];
  w.make = (options: Record<string, unknown>) => {
    const api = w.playerApi as { VoruReduvi: { create(o: unknown): { on(n: string, h: (p: unknown) => void): void } } };
    const player = api.VoruReduvi.create({ container: "#host", ...options });
    for (const name of names) {
      player.on(name, (payload: unknown) => {
        const record = payload instanceof Error ? { message: payload.message } : payload;
        (w.events as unknown[]).push([name, name === "time" ? { ...(record as object) } : record]);
      });
    }
    w.player = player;
    return true;
  };
}

export async function openPlayerPage(browser: Browser, pagesUrl: string, build: Build = "module",
  viewport = { width: 1200, height: 700 }): Promise<OpenedPage> {
  const { page, consoleErrors } = await newPage(browser, viewport);
  // Any file of the page tree gives the origin; the page itself is ours.
  await page.goto(new URL("runtime-files.json", pagesUrl).href);
  const sheet = build === "module" ? "/assets/player-BJl-jBHi.css" : "/vorureduvi.css";
  await page.setContent(`<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="${sheet}">
    <style>body{margin:0;background:#2b2b2b;font-family:sans-serif}#host{margin:20px}</style></head>
    <body><div id="host"></div><input id="outside"></body></html>`);
  await page.waitForFunction(() => [...document.styleSheets].some((s) => s.href && s.cssRules.length > 0));
  if (build === "module") {
    await page.evaluate(async () => {
      (window as unknown as Record<string, unknown>).playerApi = await import("/assets/player-wCWGMXmk.js" as string);
    });
  } else {
    await page.addScriptTag({ url: "/vorureduvi.js" });
    await page.evaluate(() => {
      const w = window as unknown as Record<string, unknown>;
      w.playerApi = { VoruReduvi: w.VoruReduvi };
    });
  }
  await page.evaluate(installRecorder, eventNames);
  return { page, consoleErrors };
}

// Event names recorded so far, in order, without the time ticks.
export async function eventLog(page: Page): Promise<string[]> {
  return page.evaluate(() => ((window as unknown as { events: [string, unknown][] }).events)
    .map(([n]) => n).filter((n) => n !== "time"));
}

export async function waitForEvent(page: Page, name: string, count = 1, timeout = 15000): Promise<void> {
  await page.waitForFunction(([n, c]) => ((window as unknown as { events: [string, unknown][] }).events)
    .filter(([e]) => e === n).length >= (c as number), [name, count] as const, { timeout });
}
