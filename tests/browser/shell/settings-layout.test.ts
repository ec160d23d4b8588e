// The Layout and Advance pages fit the window in both languages and themes:
// every shown label and control lies inside its card, nothing sticks out to
// the side (the pages scroll only downwards), and the frame keeps its size.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { saveScreenshot, useBrowserSetup } from "../harness.ts";
import { openShell, windowSize } from "./shell-page.ts";

const setup = useBrowserSetup();

// Shown rows, labels and controls of the active page that are cut: text wider
// than its box, or a box outside its card or the page's width.
function cutParts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const pages = document.querySelector<HTMLElement>(".pages")!;
    if (pages.scrollWidth > pages.clientWidth + 1) found.push("the pages scroll sideways");
    const area = pages.getBoundingClientRect();
    const parts = document.querySelectorAll<HTMLElement>(
      ".page.is-active .card [data-i18n], .page.is-active .card .field, .page.is-active .card .check, .page.is-active .card .btn");
    for (const el of parts) {
      if (el.getClientRects().length === 0) continue;
      const name = el.id || el.dataset.i18n || el.className;
      if (el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && el.tagName !== "SELECT") found.push(`${name} overflows its box`);
      const box = el.getBoundingClientRect();
      const card = el.closest(".card")!.getBoundingClientRect();
      if (box.left < card.left - 1 || box.right > card.right + 1 || box.top < card.top - 1 || box.bottom > card.bottom + 1) {
        found.push(`${name} outside its card`);
      }
      if (box.left < area.left - 1 || box.right > area.right + 1) found.push(`${name} outside the pages`);
    }
    return found;
  });
}

// Every row shown, so the widest state of each page is measured.
async function showEveryRow(page: Page): Promise<void> {
  await page.click('[data-tab="look"]');
  await page.selectOption("#player-size", "custom");
  await page.click('[data-tab="controls"]');
  await page.selectOption("#ad-kind", "image");
  await page.selectOption("#ad-size", "custom");
}

test("the settings pages fit 960 x 636 in both languages and themes", async () => {
  for (const lang of ["en", "zh"]) {
    for (const theme of ["light", "dark"]) {
      const { page, consoleErrors } = await openShell(setup.browser, setup.pages.url, {
        host: null,
        storage: { "zudezoviv-lang": lang, "zudezoviv-theme": theme },
      });
      await showEveryRow(page);
      for (const tab of ["look", "controls"]) {
        const name = `settings-${tab}-${lang}-${theme}`;
        await page.click(`[data-tab="${tab}"]`);
        assert.deepEqual(
          await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
          [windowSize.width, windowSize.height], name);
        assert.deepEqual(await cutParts(page), [], name);
        await saveScreenshot(page, name);
        await page.evaluate(() => document.querySelector(".pages")!.scrollTo(0, 1e6));
        await saveScreenshot(page, `${name}-end`);
      }
      assert.deepEqual(consoleErrors, [], `${lang} ${theme}`);
      await page.context().close();
    }
  }
});
