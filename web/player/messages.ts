// Every user-facing text of the player, in one place. `messages` holds the
// documented texts: what error events carry and what the player shows when
// it knows no interface language. `shownText` gives a text in the interface
// language (English or Chinese).
import { probeReasonsInEnglish } from "../probe/messages";

export const messages = {
  containerNotFound: "Player container was not found: ",
  playlistFailed: "Playlist failed to load.",
  engineFailed: "The player engine failed to load.",
  engineNotReady: "The player engine is not ready.",
  cannotOpen: "The player could not open this file.",
  rtmpRefused: "This address cannot be opened. Use an HLS .m3u8 address.",
  seekUnavailable: "Seek is not available.",
  loading: "Loading…",
  videoCannotPlay: "视频无法播放。",
  videoMetadataFailed: "视频元数据加载失败。",
  hlsFailed: "HLS 加载失败。",
  playbackBlocked: "浏览器阻止了播放。",
  flvShellMissing: "缺少播放外壳，这个 FLV 还不能直接播放。",
  flvCannotPlay: "这个 FLV 无法播放。",
  swfNoSeek: "内容 SWF 没有外部进度拖动。",
  retry: "Retry",
  unmuteHint: "Muted: click to unmute",
  live: "Live",
  playerRegion: "Video player",
  more: "More controls",
  play: "Play",
  pause: "Pause",
  next: "Next",
  mute: "Mute",
  unmute: "Unmute",
  volume: "Volume",
  seek: "Seek",
  fullScreen: "Full screen",
  exitFullScreen: "Exit full screen",
  repeatOne: "Repeat one",
  repeatList: "Repeat playlist",
  file: "File",
  url: "URL",
  playlist: "Playlist",
  hidePlaylist: "Hide playlist",
  skins: "Skins",
  openUrl: "Open URL",
  goLive: "Go live",
  cancel: "Cancel",
  open: "Open",
  // Playlist rows: {0} is the item's position, {1} its title or address.
  itemGroup: "Play item {0}",
  playItem: "Play item {0}: {1}",
  removeItem: "Remove item {0}: {1}",
  link: "Link",
} as const;

export type Language = "en" | "zh";
export type MessageKey = keyof typeof messages;

// Each text in the language it is not documented in.
const english: Partial<Record<MessageKey, string>> = {
  videoCannotPlay: "This video cannot play.",
  videoMetadataFailed: "The video's metadata failed to load.",
  hlsFailed: "The HLS stream failed to load.",
  playbackBlocked: "The browser blocked playback.",
  flvShellMissing: "The FLV shell movie is missing, so this FLV cannot play yet.",
  flvCannotPlay: "This FLV cannot play.",
  swfNoSeek: "This SWF has no outside seeking.",
};
const chinese: Partial<Record<MessageKey, string>> = {
  containerNotFound: "找不到播放器容器：",
  playlistFailed: "播放列表加载失败。",
  engineFailed: "播放器引擎加载失败。",
  engineNotReady: "播放器引擎尚未就绪。",
  cannotOpen: "播放器无法打开这个文件。",
  rtmpRefused: "无法打开这个地址。请使用 HLS .m3u8 地址。",
  seekUnavailable: "无法拖动进度。",
  loading: "加载中…",
  retry: "重试",
  unmuteHint: "已静音：点击取消静音",
  live: "直播",
  playerRegion: "视频播放器",
  more: "更多控制",
  play: "播放",
  pause: "暂停",
  next: "下一个",
  mute: "静音",
  unmute: "取消静音",
  volume: "音量",
  seek: "进度",
  fullScreen: "全屏",
  exitFullScreen: "退出全屏",
  repeatOne: "单曲循环",
  repeatList: "列表循环",
  file: "文件",
  url: "网址",
  playlist: "播放列表",
  hidePlaylist: "隐藏播放列表",
  skins: "皮肤",
  openUrl: "打开网址",
  goLive: "回到直播",
  cancel: "取消",
  open: "打开",
  itemGroup: "播放第 {0} 项",
  playItem: "播放第 {0} 项：{1}",
  removeItem: "移除第 {0} 项：{1}",
  link: "链接",
};

// The interface language: the player's `language` option, else the nearest
// lang attribute around its container; undefined when neither says.
export function interfaceLanguage(option: unknown, container: Element): Language | undefined {
  const tag = typeof option === "string" && option ? option : container.closest("[lang]")?.getAttribute("lang") ?? "";
  const primary = tag.toLowerCase().split("-")[0];
  return primary === "zh" ? "zh" : primary === "en" ? "en" : undefined;
}

const documented = Object.entries(messages) as [MessageKey, string][];

// A text the player shows (a documented text, or a runtime's or a browser's
// own wording) in the interface language; texts it does not know stay.
export function shownText(text: string, language: Language | undefined): string {
  if (!language) return text;
  const table = language === "en" ? english : chinese;
  for (const [key, value] of documented) if (value === text) return table[key] ?? text;
  if (language === "en") return probeReasonsInEnglish(text);
  return text;
}

// One of the player's own texts in the interface language.
export function textOf(key: MessageKey, language: Language | undefined): string {
  const table = language === "zh" ? chinese : language === "en" ? english : {};
  return table[key] ?? messages[key];
}

// A text with "{0}", "{1}" … filled from the arguments in order.
export function filledText(key: MessageKey, language: Language | undefined, ...args: string[]): string {
  return textOf(key, language).replace(/\{(\d+)\}/g, (whole, n: string) => args[Number(n)] ?? whole);
}

const SWF_LOAD_PREFIX = /^failed to begin swf load:\s*/i;

function failureMessage(failure: unknown): string {
  if (failure === null || failure === undefined) return "";
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && typeof (failure as { message?: unknown }).message === "string") {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

// Runtime failures arrive with the runtime's own wording; anything about the
// WebAssembly module means the engine itself did not come up.
export function playerErrorText(failure: unknown): string {
  const rest = failureMessage(failure).replace(SWF_LOAD_PREFIX, "");
  if (/wasm/i.test(rest)) return messages.engineFailed;
  return rest || messages.cannotOpen;
}
