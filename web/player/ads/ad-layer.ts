// Timed ads over the stage, scheduled against the time the player shows. A
// fill ad covers the stage and holds the content paused for its duration; a
// placed ad sits at one of nine positions while the content plays on.
import type { AdEntry, PlaylistItem } from "../types";
import { el } from "../dom";
import { applyTextStyle, positionClass } from "../watermark";
import type { PlaybackEngine } from "../engines/engine";
import { makeSwfEngine } from "../engines/flash-engines";
import { runtimeFolder, flvShellAddress } from "../engines/runtime-paths";

// The shortest hold a fill ad gets, and the hold when it names no duration.
const MIN_HOLD_SEC = 0.2;
const DEFAULT_AD_SEC = 5;

interface AdOwner {
  root: HTMLElement;
  settings: { ads: AdEntry[] };
  options: { runtimePath?: string; shellUrl?: string };
  playing: boolean;
  play(): void;
  pause(): void;
}

type Shape = "box" | "scaled" | "fill" | "placed";

function needsUrl(ad: AdEntry): boolean {
  return ad.kind === "image" || ad.kind === "video" || ad.kind === "swf";
}

// Builders always write a duration; a hand-written entry without one lasts
// as long as its fill hold would.
function durationOf(ad: AdEntry): number {
  if (ad.durationSec === undefined || ad.durationSec === null) return DEFAULT_AD_SEC;
  return Number(ad.durationSec);
}

function startOf(ad: AdEntry): number {
  const at = Number(ad.atSec ?? 0);
  return Number.isFinite(at) ? at : 0;
}

function isBox(ad: AdEntry): boolean {
  return Number(ad.width) > 0 && Number(ad.height) > 0;
}

function hasScale(ad: AdEntry): boolean {
  return typeof ad.scale === "number" && ad.scale > 0 && ad.scale < 1;
}

export function adShape(ad: AdEntry): Shape {
  if (isBox(ad)) return "box";
  if (hasScale(ad)) return "scaled";
  if (needsUrl(ad)) return "fill";
  return "placed";
}

export class AdLayer {
  readonly element: HTMLDivElement;
  shownAd: AdEntry | null = null;
  readonly finishedAds = new Set<AdEntry>();
  adTimer: ReturnType<typeof setTimeout> | null = null;
  resumeAfterAd = false;
  fillAdActive = false;
  private swfAd: PlaybackEngine | null = null;
  private readonly owner: AdOwner;

  constructor(owner: AdOwner) {
    this.owner = owner;
    this.element = el("div", "tovi-ad");
    this.element.hidden = true;
    owner.root.appendChild(this.element);
  }

  private candidate(shown: number): AdEntry | null {
    const ads = Array.isArray(this.owner.settings.ads) ? this.owner.settings.ads : [];
    return ads.find((ad) => {
      if (!ad || typeof ad !== "object" || this.finishedAds.has(ad)) return false;
      if (needsUrl(ad) && !ad.url) return false;
      const start = startOf(ad);
      return start <= shown && shown < start + durationOf(ad);
    }) ?? null;
  }

  sync(shown: number): void {
    if (!this.owner.playing && !this.shownAd) return;
    const ad = this.candidate(shown);
    if (!ad) {
      if (this.fillAdActive && this.shownAd) this.completeAd(this.shownAd);
      else this.hideAd();
      return;
    }
    if (ad === this.shownAd) return;
    this.show(ad);
  }

  private show(ad: AdEntry): void {
    // Moved past a held fill ad (a seek during it): that one counts as seen.
    if (this.fillAdActive && this.shownAd) this.completeAd(this.shownAd);
    this.hideAd();
    this.shownAd = ad;
    this.owner.root.classList.add("is-ad");
    this.element.hidden = false;
    const shape = adShape(ad);
    const layer = this.element;
    // Only a fill ad takes the controls away; a placed one leaves the bar.
    this.owner.root.classList.toggle("is-fill-ad", shape === "fill");
    if (shape === "fill") layer.classList.add("is-fill");
    else {
      layer.classList.add("is-placed", positionClass(ad.position, "center"));
      if (shape === "box") {
        layer.classList.add("is-box");
        layer.style.setProperty("--ad-w", `${Number(ad.width)}px`);
        layer.style.setProperty("--ad-h", `${Number(ad.height)}px`);
      }
      if (hasScale(ad)) {
        layer.classList.add("is-scale");
        layer.style.setProperty("--ad-scale", String(ad.scale));
      }
    }
    if (ad.kind === "swf") layer.classList.add("is-swf");
    if (shape === "fill") this.holdForAd(ad);
    this.fill(ad, shape === "fill");
  }

  private fill(ad: AdEntry, isFill: boolean): void {
    const layer = this.element;
    if (ad.kind === "image") {
      const picture = el("img");
      picture.alt = "Advertisement";
      picture.src = String(ad.url);
      layer.appendChild(picture);
    } else if (ad.kind === "video") {
      layer.appendChild(this.adVideo(ad, isFill));
    } else if (ad.kind === "swf") {
      this.playSwfAd(ad);
    } else {
      applyTextStyle(layer, ad);
      layer.appendChild(el("p", undefined, ad.text ? String(ad.text) : ""));
    }
  }

  private adVideo(ad: AdEntry, isFill: boolean): HTMLVideoElement {
    const video = el("video");
    video.playsInline = true;
    video.autoplay = true;
    video.controls = !isFill;
    video.src = String(ad.url);
    if (isFill) video.addEventListener("ended", () => this.completeAd(ad));
    // Refused with sound, try without; refused again, a fill ad gives way.
    video.play()?.catch(() => {
      if (this.shownAd !== ad) return;
      video.muted = true;
      video.play()?.catch(() => { if (isFill) this.completeAd(ad); });
    });
    return video;
  }

  private playSwfAd(ad: AdEntry): void {
    const area = el("div", "tovi-ad-swf");
    this.element.appendChild(area);
    const item: PlaylistItem = { title: "Ad", type: "swf", url: String(ad.url) };
    try {
      const engine = makeSwfEngine({
        stage: area, runtimeFolder: runtimeFolder(this.owner.options.runtimePath), shellUrl: flvShellAddress(this.owner.options.shellUrl),
        allowScriptAccess: false, allowItemLoop: () => false,
      });
      this.swfAd = engine;
      engine.load(item).then(() => { if (this.swfAd === engine) engine.play(); }, () => undefined);
    } catch {
      // A SWF ad that cannot load leaves its area empty for its window.
    }
  }

  holdForAd(ad: AdEntry): void {
    this.fillAdActive = true;
    this.resumeAfterAd = this.owner.playing;
    this.owner.pause();
    const seconds = Math.max(MIN_HOLD_SEC, Number(ad.durationSec) || DEFAULT_AD_SEC);
    this.adTimer = setTimeout(() => this.completeAd(ad), seconds * 1000);
  }

  completeAd(ad: AdEntry): void {
    if (ad !== this.shownAd) return;
    this.finishedAds.add(ad);
    const resume = this.resumeAfterAd;
    this.resumeAfterAd = false;
    this.fillAdActive = false;
    this.hideAd();
    if (resume) this.owner.play();
  }

  // A new run of an item shows its ads again; nothing resumes.
  reset(): void {
    this.finishedAds.clear();
    this.fillAdActive = false;
    this.resumeAfterAd = false;
    this.hideAd();
  }

  hideAd(): void {
    if (this.adTimer !== null) clearTimeout(this.adTimer);
    this.adTimer = null;
    for (const video of this.element.querySelectorAll("video")) video.pause();
    this.swfAd?.destroy();
    this.swfAd = null;
    this.element.hidden = true;
    this.element.replaceChildren();
    this.element.className = "tovi-ad";
    this.element.removeAttribute("style");
    this.owner.root.classList.remove("is-ad", "is-fill-ad");
    this.shownAd = null;
  }
}
