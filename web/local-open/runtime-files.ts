// The runtime files a package carries, as the page root lists them, and the
// compression of the WebAssembly file.

// Used when the page root's list can't be fetched.
export const fallbackRuntimeNames: readonly string[] = ["engine.js", "flv-shell.swf"];

// The runtime module as a script table, for pages that boot from disk
// without the package's own table; a step for it skips when the root lacks it.
export const inlineRuntimeName = "wasm-inline.js";

export async function fetchRuntimeNames(listAddress: string): Promise<string[]> {
  const response = await fetch(listAddress);
  if (!response.ok) return [...fallbackRuntimeNames];
  const names: unknown = await response.json();
  if (!Array.isArray(names) || !names.every((name) => typeof name === "string")) return [...fallbackRuntimeNames];
  return names.includes(inlineRuntimeName) ? names : [...names, inlineRuntimeName];
}

// The platform's gzip compression stream with its default settings.
export function gzipBlob(blob: Blob): Promise<Blob> {
  return new Response(blob.stream().pipeThrough(new CompressionStream("gzip"))).blob();
}

export const packedRuntimeKey = "brelvin.wasm.gz";
