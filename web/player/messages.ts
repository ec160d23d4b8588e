// Every user-facing failure text of the player, in one place.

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
} as const;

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
