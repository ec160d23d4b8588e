// Where the player's own files (the runtime folder above all) live: beside the
// player script. The module build sits in assets/ and names its own address;
// the classic build remembers the script element that evaluated it.

// Read while the classic script is being evaluated; null inside a module.
const evaluatingScriptSrc: string | undefined =
  typeof document !== "undefined" ? (document.currentScript as HTMLScriptElement | null)?.src || undefined : undefined;

let moduleAddress: string | undefined;

export function setPlayerModuleAddress(address: string): void {
  moduleAddress = address;
}

function playerBase(): string {
  if (moduleAddress) return moduleAddress;
  if (evaluatingScriptSrc) return evaluatingScriptSrc;
  return new URL("vorureduvi.js", document.baseURI).href;
}

function pathOf(address: string): string {
  try {
    return new URL(address).pathname;
  } catch {
    return address;
  }
}

export function playerAssetUrl(path: string): string {
  const relative = String(path).replace(/^\//, "");
  const base = playerBase();
  const basePath = pathOf(base).replace(/\\/g, "/");
  const fromBuildFolder = basePath.includes("/src/") || basePath.includes("/assets/");
  return new URL((fromBuildFolder ? "../" : "./") + relative, base).href;
}
