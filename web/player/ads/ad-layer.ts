// The ad layer over the stage. It holds the per-item ad state the player
// resets on every open and replay; scheduling timed ads against the shown
// time plugs in at sync().
import type { AdEntry } from "../types";
import { el } from "../dom";

interface AdOwner {
  root: HTMLElement;
}

export class AdLayer {
  readonly element: HTMLDivElement;
  shownAd: AdEntry | null = null;
  readonly finishedAds = new Set<AdEntry>();
  adTimer: ReturnType<typeof setTimeout> | null = null;
  resumeAfterAd = false;
  fillAdActive = false;
  private readonly owner: AdOwner;

  constructor(owner: AdOwner) {
    this.owner = owner;
    this.element = el("div", "tovi-ad");
    this.element.hidden = true;
    owner.root.appendChild(this.element);
  }

  sync(_shownTime: number): void {
    // Timed ads are not scheduled by this build.
  }

  // A new run of an item shows its ads again.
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
    this.element.hidden = true;
    this.element.replaceChildren();
    this.element.className = "tovi-ad";
    this.element.removeAttribute("style");
    this.owner.root.classList.remove("is-ad");
    this.shownAd = null;
  }
}
