// Every user-facing text of the FLV probe: its verdicts and read failures.
// Verdict texts are Chinese whatever the interface language; the builders and
// the player show them as is.

export const probeReasons = {
  f4v: "F4V 先试播。无法播放时再转成 MP4。",
  notFlv: "文件不是 FLV 或 F4V。",
  videoSuffix: " 无法直接播放，需要转码。",
  audioSuffix: " 需要先转成 AAC。",
  h264NeedsWebCodecs: "这部 H.264 FLV 需要 WebCodecs。当前浏览器没有，改为转成 MP4。",
  canTry: "可以试播。",
} as const;

export function mediaHeadErrorText(status: number): string {
  return `无法读取媒体头部（${status}）。`;
}
