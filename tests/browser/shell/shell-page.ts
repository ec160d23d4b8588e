// Opens the builder page in Chromium, with or without a stand-in for the host
// bridge. The stand-in answers page commands from a table and records every
// call, so tests can tell what the page asked of the host.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { newPage } from "../harness.ts";
import { bridgeGlobalName } from "../../../web/shell/bridge.ts";

// Per command: a result, or { error } for a rejection with that text.
export type HostAnswers = Record<string, unknown>;
export interface RecordedCall {
  name: string;
  args: unknown;
}

export const defaultHostAnswers: HostAnswers = {
  take_pending_ui_locale: null,
  get_preferred_locale: "en",
  default_output_dir: "/home/user/Videos/Vantreo_Output",
  default_config_path: "/home/user/Documents/Vantreo/player-config.json",
  read_text_file: { error: "No such file or directory (os error 2)" },
  open_website: null,
  open_folder: null,
};

const standInSource = readFileSync(join(import.meta.dirname, "bridge-stand-in.js"), "utf8");

function standInScript(answers: HostAnswers, bound: string[]): string {
  const values = [bridgeGlobalName, answers, bound].map((value) => JSON.stringify(value)).join(", ");
  return standInSource.replace("(GLOBAL_NAME, ANSWERS, BOUND);", () => `(${values});`);
}

// Commands the test itself carries out (in Node), by name.
export type BoundCommands = Record<string, (args: Record<string, unknown>, bytes?: Buffer) => Promise<unknown> | unknown>;

export interface ShellOptions {
  host?: HostAnswers | null; // null: no bridge at all
  storage?: Record<string, string>;
  viewport?: { width: number; height: number };
  initScript?: string; // runs before the page's own scripts
  commands?: BoundCommands; // with `host`: these commands answered by the test
}

export interface ShellPage {
  page: Page;
  consoleErrors: string[];
  hostCalls(): Promise<RecordedCall[]>;
}

// The main window's size.
export const windowSize = { width: 960, height: 636 };

export async function openShell(browser: Browser, pagesUrl: string, options: ShellOptions = {}): Promise<ShellPage> {
  const { page, consoleErrors } = await newPage(browser, options.viewport ?? windowSize);
  const url = new URL("shell/index.html", pagesUrl).href;
  if (options.storage) {
    // Storage is set on the origin before the page module reads it.
    await page.goto(new URL("runtime-files.json", pagesUrl).href);
    await page.evaluate((entries) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  if (options.host !== null && options.host !== undefined) {
    const commands = options.commands ?? {};
    if (options.commands) {
      // A rejection carries the host's error text, as the real bridge's does.
      // Raw bytes cross to the test as base64.
      await page.exposeFunction("__standInCommandNode", async (name: string, args: Record<string, unknown>, bytes?: string) => {
        try {
          const body = bytes === undefined ? undefined : Buffer.from(bytes, "base64");
          return { value: (await commands[name](args, body)) ?? null };
        } catch (failure) {
          return { error: failure instanceof Error ? failure.message : String(failure) };
        }
      });
      await page.addInitScript(() => {
        type Answer = { value?: unknown; error?: string };
        const node = (window as unknown as Record<string, (n: string, a: unknown, b?: string) => Promise<Answer>>)
          .__standInCommandNode;
        (window as unknown as Record<string, unknown>).__standInCommand = async (name: string, args: unknown, bytes?: Uint8Array<ArrayBuffer>) => {
          // Named helpers are avoided here: the page would lack the name-keeping wrapper they get.
          const base64 = bytes === undefined ? undefined : await new Promise<string>((resolve) => {
            const reader = new FileReader();
            reader.onload = () => resolve(String(reader.result).replace(/^[^,]*,/, ""));
            reader.readAsDataURL(new Blob([bytes]));
          });
          const answer = await node(name, args, base64);
          if (answer.error !== undefined) throw answer.error;
          return answer.value;
        };
      });
    }
    await page.addInitScript({ content: standInScript({ ...defaultHostAnswers, ...options.host }, Object.keys(commands)) });
  }
  if (options.initScript) await page.addInitScript({ content: options.initScript });
  await page.goto(url);
  await waitForStart(page);
  return {
    page,
    consoleErrors,
    hostCalls: () => page.evaluate(() => ((window as unknown as Record<string, unknown>).__hostCalls ?? []) as RecordedCall[]),
  };
}

// Start-up ends with the first preview in the dock.
export async function waitForStart(page: Page): Promise<void> {
  await page.waitForSelector("#preview .tovi-player", { state: "attached" });
}
