// Compiling brelvin.wasm once per page, from the page's publicPath or else
// the folder this script came from.
import { page, pageConfig } from "./page-object";

// Read while the script runs: document.currentScript is gone afterwards.
const scriptFolder = (() => {
  const script = document.currentScript as HTMLScriptElement | null;
  const src = script && script.src ? script.src : page.location.href;
  return src.slice(0, src.lastIndexOf("/") + 1);
})();

function publicPath(): string {
  const configured = pageConfig().publicPath;
  const p = typeof configured === "string" && configured ? configured : scriptFolder;
  return p.endsWith("/") ? p : p + "/";
}

let modulePromise: Promise<WebAssembly.Module> | null = null;

// A failed compile is forgotten, so a later load tries again.
export function compileModule(): Promise<WebAssembly.Module> {
  if (modulePromise) return modulePromise;
  const url = publicPath() + "brelvin.wasm";
  const compiling = fetch(url).then((response) => {
    if (!response.ok) throw new Error("brelvin.wasm could not be fetched (" + response.status + ")");
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (type === "application/wasm" && WebAssembly.compileStreaming) return WebAssembly.compileStreaming(response);
    console.warn('brelvin.wasm is served as "' + type + '", not "application/wasm"; compiling without streaming.');
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
  modulePromise = compiling;
  compiling.catch(() => {
    modulePromise = null;
  });
  return compiling;
}
