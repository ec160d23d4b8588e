// Where the Flash emulation runtime and the FLV shell movie are found.
import { playerAssetUrl } from "../asset-url";

declare global {
  interface Window {
    BRELVIN_RUNTIME?: string;
  }
}

function withSlash(folder: string): string {
  return folder.endsWith("/") ? folder : folder + "/";
}

function pageRuntimeGlobal(): string | undefined {
  const value = typeof window !== "undefined" ? window.BRELVIN_RUNTIME : undefined;
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function runtimeFolder(runtimePath?: string): string {
  if (runtimePath) return runtimePath;
  const fromPage = pageRuntimeGlobal();
  if (fromPage) return withSlash(fromPage);
  return playerAssetUrl("runtime/");
}

export function flvShellAddress(shellUrl?: string): string {
  if (shellUrl) return shellUrl;
  const fromPage = pageRuntimeGlobal();
  if (fromPage) return new URL("flv-shell.swf", new URL(withSlash(fromPage), document.baseURI)).href;
  return playerAssetUrl("runtime/flv-shell.swf");
}
