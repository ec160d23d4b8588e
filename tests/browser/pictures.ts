// Reading back what an element shows on screen: its screenshot decoded by the
// browser's own PNG reader into RGBA pixels.
import type { Locator } from "playwright-core";

export interface Picture {
  width: number;
  height: number;
  rgba: Uint8Array;
}

export async function screenPicture(element: Locator): Promise<Picture> {
  const png = (await element.screenshot()).toString("base64");
  const { width, height, pixels } = await element.page().evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d")!;
    context.drawImage(image, 0, 0);
    const bytes = context.getImageData(0, 0, image.width, image.height).data;
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: image.width, height: image.height, pixels: btoa(text) };
  }, png);
  return { width, height, rgba: new Uint8Array(Buffer.from(pixels, "base64")) };
}

// Whether the pixel at offset `i` of `rgba` is within `tolerance` of the colour 0xRRGGBB.
export function pixelNear(rgba: Uint8Array, i: number, colour: number, tolerance: number): boolean {
  return [16, 8, 0].every((shift, k) => Math.abs(rgba[i + k] - ((colour >> shift) & 0xff)) <= tolerance);
}
