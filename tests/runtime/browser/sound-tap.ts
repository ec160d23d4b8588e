// What a page plays, as heard: every node connected to a destination also
// feeds a recorder that counts the frames it hears and those above a whisper.
import type { Page } from "playwright-core";

export const CHUNK = 1024;  // frames the tap measures at a time
export const LOUD = 1e-4;   // mean square of a chunk above a whisper

export const TAP = `
window.tap = { heard: 0, loud: 0, level: 0 };
const connect = AudioNode.prototype.connect;
AudioNode.prototype.connect = function (target, ...rest) {
  const result = connect.call(this, target, ...rest);
  if (target instanceof AudioDestinationNode && !this.tapped) {
    this.tapped = true;
    const recorder = this.context.createScriptProcessor(${CHUNK}, 2, 2);
    recorder.onaudioprocess = (e) => {
      const left = e.inputBuffer.getChannelData(0);
      let sum = 0;
      for (const v of left) sum += v * v;
      tap.heard += left.length;
      if (sum / left.length > ${LOUD}) tap.loud += left.length;
      tap.level = Math.sqrt(sum / left.length);
    };
    const silent = this.context.createGain();
    silent.gain.value = 0;
    connect.call(this, recorder);
    connect.call(recorder, silent);
    connect.call(silent, this.context.destination);
  }
  return result;
};`;

export const tap = (page: Page) => page.evaluate(() => ({ ...(window as any).tap }));

export async function loudDuring(page: Page, ms: number): Promise<{ loud: number; heard: number }> {
  const a = await tap(page);
  await page.waitForTimeout(ms);
  const b = await tap(page);
  return { loud: b.loud - a.loud, heard: b.heard - a.heard };
}
