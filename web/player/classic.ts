// Classic build: one plain script for packages, publishing the player class
// as a page global.
import { VoruReduvi } from "./index";

declare global {
  interface Window {
    BrelvinBundle?: { VoruReduvi: typeof VoruReduvi };
    VoruReduvi?: typeof VoruReduvi;
  }
}

window.BrelvinBundle = { VoruReduvi };
window.VoruReduvi = VoruReduvi;
