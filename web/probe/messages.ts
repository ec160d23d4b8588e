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

// The verdicts in English, for an English interface.
const reasonsInEnglish: Record<keyof typeof probeReasons, string> = {
  f4v: "F4V: tried first; convert it to MP4 if it does not play.",
  notFlv: "The file is not FLV or F4V.",
  videoSuffix: " cannot play directly and needs converting.",
  audioSuffix: " needs converting to AAC first.",
  h264NeedsWebCodecs: "This H.264 FLV needs WebCodecs, which this browser lacks; converting it to MP4 instead.",
  canTry: "Can be tried.",
};

// A verdict (or a read failure) in English; other texts stay as they are.
export function probeReasonsInEnglish(text: string): string {
  for (const key of Object.keys(probeReasons) as (keyof typeof probeReasons)[]) {
    const reason = probeReasons[key];
    if (text === reason) return reasonsInEnglish[key];
    if (key.endsWith("Suffix") && text.endsWith(reason)) return text.slice(0, -reason.length) + reasonsInEnglish[key];
  }
  const head = /^无法读取媒体头部（(\d+)）。$/.exec(text);
  return head ? `The media's first bytes could not be read (${head[1]}).` : text;
}
