// Loading the Flash emulation runtime once per page, and making its player
// elements. Everything here is the runtime's page interface as the player
// uses it.
import { messages } from "../messages";
import type { RuntimeControl, RuntimeElement } from "../../../runtime/web/engine/control";

export type { RuntimeControl, RuntimeElement };

// The page-wide options the player wants; whatever the page set itself wins.
export const PAGE_DEFAULTS = {
  polyfills: false, favorFlash: false, splashScreen: false, contextMenu: "off", letterbox: "fullscreen",
  scale: "showAll", forceScale: true, openUrlMode: "deny", allowScriptAccess: false, allowNetworking: "all",
  backgroundExecutionMode: "mainThread",
};

function withSlash(folder: string): string {
  return folder.endsWith("/") ? folder : folder + "/";
}

// A failed load is not retried within the page: every later item gets the
// same answer without a new request.
let runtimeLoad: Promise<void> | null = null;

export function ensureRuntime(folder: string): Promise<void> {
  if (typeof window.BrelvinPlayer?.newest === "function") return Promise.resolve();
  if (runtimeLoad) return runtimeLoad;
  const page = (window.BrelvinPlayer ??= {});
  const own = page.config && typeof page.config === "object" ? page.config : {};
  const publicPath = withSlash(typeof own.publicPath === "string" && own.publicPath ? own.publicPath : folder);
  page.config = { ...PAGE_DEFAULTS, ...own, publicPath };
  runtimeLoad = new Promise<void>((resolve, reject) => {
    const script = document.createElement("script");
    script.src = publicPath + "engine.js";
    script.async = true;
    script.addEventListener("load", () => resolve());
    script.addEventListener("error", () => reject(new Error(messages.engineFailed)));
    document.head.appendChild(script);
  });
  return runtimeLoad;
}

export function createRuntimeElement(stage: HTMLElement): RuntimeElement {
  const source = window.BrelvinPlayer?.newest?.();
  if (!source) throw new Error(messages.engineNotReady);
  const element = source.createPlayer();
  element.style.width = "100%";
  element.style.height = "100%";
  element.style.display = "block";
  stage.appendChild(element);
  return element;
}

// Suspends the element's runtime and takes the element off the page.
export function removeRuntimeElement(element: RuntimeElement | null, control: RuntimeControl | null): void {
  try {
    control?.suspend();
  } catch {
    // a runtime that already failed has nothing left to suspend
  }
  element?.remove();
}
