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

// The module draws with 128-bit SIMD; an engine without it would only report
// an invalid module. A function that adds two i32x4 splats.
const simdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127, 3, 2, 1, 0, 7, 5, 1, 1, 102, 0, 0,
  10, 18, 1, 16, 0, 65, 2, 253, 17, 65, 3, 253, 17, 253, 174, 1, 253, 27, 1, 11,
]);

// A failed compile is forgotten, so a later load tries again.
export function compileModule(): Promise<WebAssembly.Module> {
  if (modulePromise) return modulePromise;
  if (!WebAssembly.validate(simdProbe)) {
    return Promise.reject(new Error("this browser has no WebAssembly SIMD, which brelvin.wasm needs"));
  }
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
