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

export interface HostBridge {
  core: { invoke(name: string, args?: Record<string, unknown>): Promise<unknown> };
  window: { getCurrentWindow(): WindowHandle };
}

export function hostBridge(): HostBridge | null {
  const value = (globalThis as Record<string, unknown>)[bridgeGlobalName];
  return value ? (value as HostBridge) : null;
}

export function hasHost(): boolean {
  return hostBridge() !== null;
}

// Rejects with the host's error text; without the bridge, with a fixed text.
export function invoke(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject("host bridge not available");
  return bridge.core.invoke(name, args);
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
