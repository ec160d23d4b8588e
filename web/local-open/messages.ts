// Every user-facing text of the in-page converter.

export const convertFailedText = "FFmpeg 转码失败。当前核心可能没有 libx264。";
export const notVideoDataText = "转码结果不是视频数据。";
