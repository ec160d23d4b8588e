// Reading and setting the builder's settings controls the way a user would
// leave them: a value or a check, then the event the control sends.
import type { Page } from "playwright-core";

export function controlState(page: Page, id: string): Promise<string | boolean> {
  return page.evaluate((id) => {
    const el = document.getElementById(id) as HTMLInputElement;
    return el.type === "checkbox" ? el.checked : el.value;
  }, id);
}

export async function setControl(page: Page, id: string, value: string | boolean, event: "change" | "input" = "change"): Promise<void> {
  await page.evaluate(([id, value, event]) => {
    const el = document.getElementById(id as string) as HTMLInputElement;
    if (typeof value === "boolean") el.checked = value;
    else el.value = value;
    el.dispatchEvent(new Event(event as string, { bubbles: true }));
  }, [id, value, event] as const);
}
