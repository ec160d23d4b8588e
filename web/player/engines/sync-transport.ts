// Keeps the engine in step with the player across page visibility changes:
// whatever the browser or the runtime does on its own while the page is
// hidden, a paused player stays silent and a playing one keeps playing.
import type { PlayerState } from "../state";

// Shown again after a hide, media may restart a moment later; these repeats
// catch that (trial and error: on the next frame, then 60 ms on).
const LATE_RESYNC_MS = 60;

interface TransportOwner {
  root: HTMLElement;
  state: Readonly<Pick<PlayerState, "engine" | "playing" | "muted" | "heldVolume">>;
}

function pauseMediaIn(scope: ParentNode): void {
  for (const media of scope.querySelectorAll("audio, video")) (media as HTMLMediaElement).pause();
}

export function applyTransport(owner: TransportOwner): void {
  const { engine, playing, muted, heldVolume } = owner.state;
  if (playing) {
    engine?.play();
    engine?.setVolume(muted ? 0 : heldVolume);
    engine?.setMuted(muted);
    return;
  }
  engine?.pause();
  engine?.setVolume(0);
  engine?.setMuted(true);
  pauseMediaIn(owner.root);
  for (const runtime of owner.root.querySelectorAll("brelvin-player, brelvin-object")) {
    if (runtime.shadowRoot) pauseMediaIn(runtime.shadowRoot);
  }
}

export function syncEngineTransport(owner: TransportOwner): void {
  applyTransport(owner);
  if (document.visibilityState !== "visible") return;
  requestAnimationFrame(() => {
    applyTransport(owner);
    setTimeout(() => applyTransport(owner), LATE_RESYNC_MS);
  });
}
