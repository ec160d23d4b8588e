// The live preview: one player, destroyed before the next is made.
import { VoruReduvi, playerErrorText } from "@vantreo/player";
import { readSettings } from "./controls";
import { byId, setStatus, state } from "./state";

// The builder's box sizes the player; nothing of the player's own placement stays.
function clearPlacement(): void {
  const root = byId("preview")?.querySelector<HTMLElement>(".tovi-player");
  if (!root) return;
  root.style.transform = "";
  root.style.transformOrigin = "";
  root.style.marginBottom = "";
}

export function refreshPreview(): void {
  const root = byId("preview")?.querySelector(".tovi-player");
  const playlistOpen = !!root && !root.classList.contains("is-list-hidden");
  state.preview?.destroy();
  const settings = readSettings();
  const hasEntries = state.queue.length > 0;
  const player = VoruReduvi.create({
    ...settings,
    playlistOpen,
    container: byId("preview")!,
    autoplay: hasEntries || settings.autoplay,
    startIndex: hasEntries ? state.current : 0,
    config: { version: "1.0", playlist: state.queue.map((entry) => entry.item) },
  });
  player.on("error", (error) => setStatus(playerErrorText(error)));
  state.preview = player;
  requestAnimationFrame(clearPlacement);
}

export function keepPlacementCleared(): void {
  window.addEventListener("resize", clearPlacement);
}
