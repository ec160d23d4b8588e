// The frame fits the 960 x 636 window in both languages and both themes:
// no marked text is clipped and no two controls of a bar overlap.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { saveScreenshot, useBrowserSetup } from "../harness.ts";
import { openShell, windowSize } from "./shell-page.ts";

const setup = useBrowserSetup();

// Visible marked texts that are cut or spill: wider than their own box,
// sticking out of their parent or of the nearest ancestor that clips, or out
// of the window.
function clippedTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => [...document.querySelectorAll<HTMLElement>("[data-i18n]")]
    .filter((el) => el.getClientRects().length > 0)
    .flatMap((el) => {
      const box = el.getBoundingClientRect();
      const found: string[] = [];
      if (el.clientWidth > 0 && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)) {
        found.push(`${el.dataset.i18n} overflows its box`);
      }
      const parent = el.parentElement!.getBoundingClientRect();
      if (box.left < parent.left - 1 || box.right > parent.right + 1 || box.top < parent.top - 1 || box.bottom > parent.bottom + 1) {
        found.push(`${el.dataset.i18n} spills out of ${el.parentElement!.className}`);
      }
      for (let a = el.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (style.overflowX === "visible" && style.overflowY === "visible") continue;
        const outer = a.getBoundingClientRect();
        if (box.left < outer.left - 1 || box.right > outer.right + 1 || box.top < outer.top - 1 || box.bottom > outer.bottom + 1) {
          found.push(`${el.dataset.i18n} cut by ${a.className || a.tagName}`);
        }
        break;
      }
      if (box.right > innerWidth + 1 || box.bottom > innerHeight + 1) found.push(`${el.dataset.i18n} outside the window`);
      return found;
    }));
}

// Pairs of sibling controls in one bar whose boxes intersect.
function overlaps(page: Page, bars: string[]): Promise<string[]> {
  return page.evaluate((bars) => bars.flatMap((bar) => {
    const kids = [...document.querySelectorAll<HTMLElement>(`${bar} > *`)].filter((el) => el.getClientRects().length > 0);
    const found: string[] = [];
    kids.forEach((a, i) => kids.slice(i + 1).forEach((b) => {
      const ra = a.getBoundingClientRect();
      const rb = b.getBoundingClientRect();
      if (ra.left < rb.right - 0.5 && rb.left < ra.right - 0.5 && ra.top < rb.bottom - 0.5 && rb.top < ra.bottom - 0.5) {
        found.push(`${bar}: ${a.id || a.className} / ${b.id || b.className}`);
      }
    }));
    return found;
  }), bars);
}

const bars = [".menubar", ".menus", ".tabbar", ".page-head", ".page-actions", ".output-bar", ".dock-head", ".workspace"];

test("the frame fits 960 x 636 in both languages and themes", async () => {
  for (const lang of ["en", "zh"]) {
    for (const theme of ["light", "dark"]) {
      const name = `shell-${lang}-${theme}`;
      const { page } = await openShell(setup.browser, setup.pages.url, {
        host: null,
        storage: { "zudezoviv-lang": lang, "zudezoviv-theme": theme },
      });
      assert.deepEqual(
        await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
        [windowSize.width, windowSize.height], name);
      const stage = await page.locator("#preview").boundingBox();
      assert.ok(stage && Math.abs(stage.width / stage.height - 16 / 9) < 0.01 && stage.width <= 520, name);
      assert.deepEqual(await clippedTexts(page), [], name);
      assert.deepEqual(await overlaps(page, bars), [], name);
      await saveScreenshot(page, name);
      // With rows of long names and notes the table keeps its columns and the frame its size.
      await page.evaluate(() => {
        const transfer = new DataTransfer();
        const head = new Uint8Array([0x46, 0x4c, 0x56, 1, 1, 0, 0, 0, 9]);
        for (const name of ["a-very-long-file-name-from-a-camera-2026-12-20-holiday.flv", "short.flv"]) {
          transfer.items.add(new File([head], name));
        }
        document.getElementById("drop-zone")!.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
      });
      await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 2);
      assert.deepEqual(
        await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]),
        [windowSize.width, windowSize.height], `${name} with rows`);
      assert.deepEqual(await overlaps(page, bars), [], `${name} with rows`);
      await saveScreenshot(page, `${name}-rows`);
      // Menus with their fly-outs and both dialogs.
      await page.hover(".menus > .menu:nth-child(4) > .menu-title");
      await page.hover(".menus > .menu:nth-child(4) .menu-sub");
      assert.deepEqual(await clippedTexts(page), [], `${name} help menu`);
      await saveScreenshot(page, `${name}-help-menu`);
      await page.mouse.move(0, 300);
      await page.hover(".menus > .menu:nth-child(1) > .menu-title");
      assert.deepEqual(await clippedTexts(page), [], `${name} file menu`);
      await saveScreenshot(page, `${name}-file-menu`);
      await page.mouse.move(0, 300);
      for (const dialog of ["modal-about", "modal-url"]) {
        await page.evaluate((id) => { document.getElementById(id)!.hidden = false; }, dialog);
        assert.deepEqual(await clippedTexts(page), [], `${name} ${dialog}`);
        await saveScreenshot(page, `${name}-${dialog}`);
        await page.evaluate((id) => { document.getElementById(id)!.hidden = true; }, dialog);
      }
      await page.context().close();
    }
  }
});
