// The page object every part of the engine reads its page-wide config from.
import type { RuntimePage } from "./control";

export const page = window;
export const runtimePage: RuntimePage = (page.BrelvinPlayer = page.BrelvinPlayer || {});
runtimePage.config = runtimePage.config || {};

export function pageConfig(): Record<string, unknown> {
  return runtimePage.config ?? {};
}
