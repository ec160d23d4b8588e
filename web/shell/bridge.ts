// The host bridge as the builder page sees it. The desktop host installs it
// before the page's scripts run; in an ordinary browser it is absent and every
// caller takes its browser-only path.

// Page-global name and drag-region marker attribute shared with the host.
export const bridgeGlobalName = "__VANTREO__";
export const dragRegionAttribute = "data-vantreo-drag-region";

interface WindowHandle {
  minimize(): Promise<unknown>;
  close(): Promise<unknown>;
}

// A file the host could not hand to the page, and why.
export interface SkippedFile {
  name: string;
  reason: "folder" | "notFile" | "unreadable";
  error?: string;
}
type OpenHandler = (files: File[], skipped: SkippedFile[]) => void;

export interface HostBridge {
  // `bytes` go to the host raw, beside the arguments (which are then texts).
  core: { invoke(name: string, args?: Record<string, unknown>, bytes?: Uint8Array): Promise<unknown> };
  window: { getCurrentWindow(): WindowHandle };
  files?: { onOpen(handler: OpenHandler): void };
}

// The data type under which a desktop drop lists the files it left out.
export const skippedFilesType = "application/x-vantreo-skipped";

export function hostBridge(): HostBridge | null {
  const value = (globalThis as Record<string, unknown>)[bridgeGlobalName];
  return value ? (value as HostBridge) : null;
}

export function hasHost(): boolean {
  return hostBridge() !== null;
}

// Rejects with the host's error text; without the bridge, with a fixed text.
export function invoke(name: string, args: Record<string, unknown> = {}, bytes?: Uint8Array): Promise<unknown> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject("host bridge not available");
  return bytes === undefined ? bridge.core.invoke(name, args) : bridge.core.invoke(name, args, bytes);
}

// Window buttons ignore every failure, the bridge's absence included.
export function windowAction(action: "minimize" | "close"): void {
  try {
    const handle = hostBridge()?.window.getCurrentWindow();
    handle?.[action]().catch(() => undefined);
  } catch {
    // nothing to report: the window simply stays as it is
  }
}

export function skippedFilesOf(transfer: DataTransfer | null | undefined): SkippedFile[] {
  try {
    const listed: unknown = JSON.parse(transfer?.getData(skippedFilesType) || "[]");
    return Array.isArray(listed) ? (listed as SkippedFile[]) : [];
  } catch {
    return [];
  }
}

// Files the program was started with, and those a second start hands over.
export function onHostOpenedFiles(handler: OpenHandler): void {
  hostBridge()?.files?.onOpen(handler);
}
