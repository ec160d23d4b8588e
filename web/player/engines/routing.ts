// Which engine plays an item. FLV and F4V are probed first so that files the
// shell movie cannot decode fail with the conversion hint instead of silence.
import { probeFlv, readMediaHead, type FlvProbeResult } from "@vantreo/flv-probe";
import type { PlaylistItem } from "../types";
import { messages } from "../messages";
import { absoluteMediaUrl, isRtmp } from "../media-types";
import type { EngineHandlers, PlaybackEngine } from "./engine";
import { VideoEngine } from "./video-engine";
import { makeFlvShellEngine, makeSwfEngine, type FlashEngineContext } from "./flash-engines";

export const PROBE_HEAD_BYTES = 262144;

export interface ProbeObserver {
  onProbe(result: FlvProbeResult): void;
  onNeedsTranscode(item: PlaylistItem, result: FlvProbeResult): void;
}

function isFlvType(item: PlaylistItem): boolean {
  return item.type === "flv" || item.type === "f4v";
}

export async function prepareItem(item: PlaylistItem, observer: ProbeObserver): Promise<PlaylistItem> {
  if (isRtmp(item)) throw new Error(messages.rtmpRefused);
  if (!isFlvType(item)) return item;
  if (item.playback === "html5") return { ...item, type: "video" };
  const head = await readMediaHead(absoluteMediaUrl(item.url), PROBE_HEAD_BYTES);
  const result = await probeFlv(head);
  observer.onProbe(result);
  if (!result.canPreview) {
    observer.onNeedsTranscode(item, result);
    throw new Error(result.reason);
  }
  return { ...item, playback: "flv-shell" };
}

export type EngineContext = Omit<FlashEngineContext, keyof EngineHandlers> & { handlers: EngineHandlers };

export function makeEngine(item: PlaylistItem, context: EngineContext): PlaybackEngine {
  const { handlers, ...flash } = context;
  if (item.playback === "flv-shell" || isFlvType(item)) {
    return makeFlvShellEngine({ ...flash, onTime: handlers.onTime, onError: handlers.onError, onMeta: handlers.onMeta });
  }
  if (item.type === "swf") return makeSwfEngine({ ...flash, onEnded: handlers.onEnded });
  return new VideoEngine(context.stage, {
    onEnded: handlers.onEnded, onTime: handlers.onTime, onError: handlers.onError, onPlayRefused: handlers.onPlayRefused,
  });
}
