// The live page: opens an HLS address in one player and logs what goes wrong.
import { VoruReduvi } from "@vantreo/player";
import { PLAYBACK_FAILED, RTMP_REFUSED, livePageBroken } from "./messages";

function errorMessage(error: unknown): string {
  const message = (error as { message?: unknown } | null | undefined)?.message;
  return typeof message === "string" && message !== "" ? message : PLAYBACK_FAILED;
}

function startLivePage(): void {
  const host = document.getElementById("player-host");
  const log = document.getElementById("log");
  const field = document.getElementById("url");
  const open = document.getElementById("open");
  if (!host || !log || !(field instanceof HTMLInputElement) || !open) {
    throw new Error(livePageBroken);
  }

  let player: VoruReduvi | null = null;
  open.addEventListener("click", () => {
    const address = field.value.trim();
    if (/^rtmp:\/\//i.test(address)) {
      log.textContent = RTMP_REFUSED;
      return;
    }
    player?.destroy();
    const current = VoruReduvi.create({
      container: host,
      autoplay: true,
      controls: true,
      source: { title: "Live", type: "hls", url: address },
    });
    player = current;
    // A player replaced by the next "Open" no longer speaks for the page.
    current.on("error", (error) => {
      if (player === current) log.textContent = errorMessage(error);
    });
  });
}

startLivePage();
