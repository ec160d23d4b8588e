// Shared objects in the page's local storage: one entry per shared object,
// keyed by the movie's origin and path and the object's name, its bytes in
// base64. The module caps each object's size; the browser's own quota may
// refuse more, and the movie then hears that nothing was stored.
import { page } from "./page-object";

const PREFIX = "brelvin-so:";

function storage(): Storage | null {
  try {
    return page.localStorage;
  } catch {
    return null;  // storage turned off for this page
  }
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 16384) binary += String.fromCharCode(...bytes.subarray(i, i + 16384));
  return btoa(binary);
}

export function readStored(key: string): Uint8Array | null {
  const text = storage()?.getItem(PREFIX + key);
  if (text === null || text === undefined) return null;
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export function writeStored(key: string, bytes: Uint8Array): boolean {
  const store = storage();
  if (!store) return false;
  try {
    store.setItem(PREFIX + key, toBase64(bytes));
    return true;
  } catch (err) {
    console.warn("[brelvin] shared object not stored (the page's storage is full or refused it):", err);
    return false;
  }
}

export function removeStored(key: string): void {
  storage()?.removeItem(PREFIX + key);
}
