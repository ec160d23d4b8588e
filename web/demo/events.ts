// Player event demo: a page that carries the elements below gets a player that
// plays the demo movie, buttons for the player's operations, a file chooser
// that replaces the playlist, and a log of the player's events.
import { VoruReduvi, itemFromFile, playerAssetUrl, type PlayerConfig, type PlaylistItem } from "@vantreo/player";
import { demoPageBroken } from "./messages";

const LOG_LINES = 12;
const buttons = ["play", "pause", "stop", "replay", "full", "destroy"] as const;
type ButtonId = (typeof buttons)[number];

const settings = { autoplay: true, controls: true, volume: 0.8, mode: "unified" as const };

function demoConfig(playlist: PlaylistItem[]): PlayerConfig {
  return { version: "1.0", playlist, settings };
}

function startEventDemo(): void {
  const host = document.getElementById("player-host");
  const log = document.getElementById("log");
  const picker = document.getElementById("file");
  const controls = buttons.map((id) => document.getElementById(id));
  if (!host || !log || !(picker instanceof HTMLInputElement) || controls.some((button) => !button)) {
    throw new Error(demoPageBroken);
  }

  const lines: string[] = [];
  const say = (line: string): void => {
    lines.unshift(line);
    lines.length = Math.min(lines.length, LOG_LINES);
    log.textContent = lines.join("\n");
  };

  let player: VoruReduvi | null = null;
  // Object addresses made for chosen files; they live as long as their player.
  let fileUrls: string[] = [];

  const replacePlayer = (playlist: PlaylistItem[], urls: string[] = []): void => {
    player?.destroy();
    for (const url of fileUrls) URL.revokeObjectURL(url);
    fileUrls = urls;
    const next = VoruReduvi.create({ container: host, width: 960, height: 480, config: demoConfig(playlist) });
    next.on("ready", () => say("ready"));
    next.on("error", (error) => say(`error ${error?.message ?? ""}`));
    next.on("item-change", (item) => say(`item ${item?.title ?? ""}`));
    next.on("probe", (result) => say(`probe ${JSON.stringify(result)}`));
    next.on("needs-transcode", () => say("needs-transcode"));
    player = next;
  };

  const actions: Record<ButtonId, () => void> = {
    play: () => player?.play(),
    pause: () => player?.pause(),
    stop: () => player?.stop(),
    replay: () => player?.replay(),
    full: () => player?.fullscreen(),
    destroy: () => {
      player?.destroy();
      player = null;
      for (const url of fileUrls) URL.revokeObjectURL(url);
      fileUrls = [];
    },
  };
  buttons.forEach((id, i) => controls[i]!.addEventListener("click", actions[id]));

  picker.addEventListener("change", () => {
    const files = Array.from(picker.files ?? []);
    if (files.length === 0) return;
    const urls = files.map((file) => URL.createObjectURL(file));
    replacePlayer(files.map((file, i) => itemFromFile(urls[i], file.name)), urls);
  });

  replacePlayer([{ title: "Demo", type: "swf", url: playerAssetUrl("media/demo.swf") }]);
}

startEventDemo();
