// The page's options as the module takes them, and the rules for addresses a
// movie asks to open.
import { page } from "./page-object";

type Options = Record<string, unknown>;

const SCALE_MODES = ["showall", "noscale", "exactfit", "noborder"];
const NETWORKING = ["all", "internal", "none"];
const OPEN_URL_MODES = ["allow", "confirm", "deny"] as const;
export type OpenUrlMode = (typeof OPEN_URL_MODES)[number];

// An option's index among names (compared without case); absent gives the
// default, an unknown value the most careful one.
function choice(options: Options, key: string, names: readonly string[], fallback: number, careful: number): number {
  const v = options[key];
  if (v === undefined || v === null) return fallback;
  const at = names.indexOf(String(v).toLowerCase());
  if (at >= 0) return at;
  console.warn("[brelvin] unknown " + key + ' "' + String(v) + '"');
  return careful;
}

export function openUrlMode(options: Options): OpenUrlMode {
  return OPEN_URL_MODES[choice(options, "openUrlMode", OPEN_URL_MODES, 2, 2)];
}

// 0 all, 1 internal, 2 none (unknown values count as none).
export function networking(options: Options): number {
  return choice(options, "allowNetworking", NETWORKING, 0, 2);
}

// Script access: true or "always"; "sameDomain" when the movie comes from
// the page's own origin (or from bytes the page handed over).
export function scriptAccess(options: Options): boolean {
  const v = options.allowScriptAccess;
  if (v === true || v === "always") return true;
  if (v !== "sameDomain") return false;
  if (!options.url) return true;
  try {
    return new URL(String(options.url), document.baseURI).origin === page.location.origin;
  } catch {
    return false;
  }
}

// "on", "off" or "fullscreen" (only while the element is shown full screen).
export function letterboxed(options: Options, element: Element): boolean {
  const v = options.letterbox;
  if (v === true || v === "on") return true;
  if (v === false || v === "off") return false;
  const full = document.fullscreenElement;
  return !!full && (full === element || full.contains(element));
}

// The flags word brelvin_create takes: bit 0 script access, bit 1 navigation
// allowed, bits 2-3 scale mode, bit 4 scale forced, bits 5-6 networking,
// bit 7 letterbox.
export function createFlags(options: Options, element: Element): number {
  return (
    (scriptAccess(options) ? 1 : 0) |
    (openUrlMode(options) !== "deny" ? 2 : 0) |
    (choice(options, "scale", SCALE_MODES, 0, 0) << 2) |
    (options.forceScale === false ? 0 : 16) |
    (networking(options) << 5) |
    (letterboxed(options, element) ? 128 : 0)
  );
}

export type AddressDecision = { open: URL; script: boolean } | { refused: string };

// The page's own check of an address the movie asked to open (the core has
// already refused what networking and script access forbid): only web and
// mail addresses, addresses of the page's own kind and, with script access,
// javascript:.
export function checkAddress(url: string, options: Options): AddressDecision {
  if (openUrlMode(options) === "deny") return { refused: 'openUrlMode is "deny"' };
  if (networking(options) !== 0) return { refused: 'allowNetworking is not "all"' };
  let address: URL;
  try {
    address = new URL(url, options.url ? new URL(String(options.url), document.baseURI) : document.baseURI);
  } catch {
    return { refused: "not an address" };
  }
  const scheme = address.protocol;
  const script = scheme === "javascript:";
  if (script && !scriptAccess(options)) return { refused: "no script access" };
  const known = ["http:", "https:", "mailto:", page.location.protocol];
  if (!script && known.indexOf(scheme) < 0) return { refused: scheme + " addresses are not opened" };
  return { open: address, script };
}

// Script addresses run in the page itself, whatever the target.
export function openAddress(address: URL, script: boolean, target: string): void {
  if (script || target === "_self" || target === "") page.location.assign(address.href);
  else if (target === "_top") page.top!.location.assign(address.href);
  else if (target === "_parent") page.parent.location.assign(address.href);
  else page.open(address.href, target, "noopener");
}

// Seconds the movie's scripts may take in one frame before they are stopped
// for good ("scriptBudget"); short, so a stuck movie never holds the page.
export const DEFAULT_SCRIPT_BUDGET_S = 1;

export function scriptBudgetMs(options: Options): number {
  const v = options.scriptBudget;
  if (v === undefined || v === null) return DEFAULT_SCRIPT_BUDGET_S * 1000;
  const n = Number(v);
  if (Number.isFinite(n) && n > 0) return Math.min(n, 600) * 1000;
  console.warn('[brelvin] unknown scriptBudget "' + String(v) + '"');
  return DEFAULT_SCRIPT_BUDGET_S * 1000;
}

// Mebibytes one movie may hold ("memoryCap"); past it the movie's
// allocations fail with a script error instead of exhausting the module.
export const DEFAULT_MEMORY_CAP_MIB = 1024;
const MAX_MEMORY_CAP_MIB = 3072;  // the module's whole address space is 4 GiB

export function memoryCapMib(options: Options): number {
  const v = options.memoryCap;
  if (v === undefined || v === null) return DEFAULT_MEMORY_CAP_MIB;
  const n = Number(v);
  if (Number.isFinite(n) && n > 0) return Math.min(n, MAX_MEMORY_CAP_MIB);
  console.warn('[brelvin] unknown memoryCap "' + String(v) + '"');
  return DEFAULT_MEMORY_CAP_MIB;
}
