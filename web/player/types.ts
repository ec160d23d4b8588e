// The configuration model shared by every caller of the player and written as
// playlist.json into packages.
import type { FlvProbeResult } from "@vantreo/flv-probe";

export type MediaType = "swf" | "flv" | "f4v" | "hls" | "video" | "rtmp";
export type PlaybackMark = "html5" | "flv-shell";
export type PlayerMode = "unified" | "native";

export interface PlaylistItem {
  title?: string;
  type?: MediaType;
  url: string;
  data?: Uint8Array | ArrayBuffer;
  thumbnail?: string;
  clickUrl?: string;
  playback?: PlaybackMark;
}

export interface TextStyle {
  fontFamily?: string;
  fontSize?: number;
  color?: string;
  background?: string;
  bold?: boolean;
}

export type PositionName =
  | "top-left" | "top" | "top-right" | "left" | "center" | "right" | "bottom-left" | "bottom" | "bottom-right";

export interface AdEntry extends TextStyle {
  kind: "text" | "image" | "video" | "swf";
  atSec?: number;
  durationSec?: number;
  url?: string;
  text?: string;
  width?: number;
  height?: number;
  scale?: number;
  position?: PositionName | string;
}

export interface Watermark extends TextStyle {
  text?: string;
  image?: string;
  href?: string;
  position?: PositionName | string;
}

export interface PlayerSettings {
  autoplay: boolean;
  loop: boolean;
  repeatOne: boolean;
  showPlaylist: boolean;
  showFile: boolean;
  showUrl: boolean;
  showRepeatOne: boolean;
  showRepeatList: boolean;
  showSkin: boolean;
  autoHide: boolean;
  volume: number;
  controls: boolean;
  mode: PlayerMode;
  skin: string;
  palette: string;
  accent: string;
  watermark: Watermark;
  centerPlay: boolean;
  ads: AdEntry[];
}

export interface PlayerConfig {
  version?: string;
  playlist?: PlaylistItem[];
  settings?: Partial<PlayerSettings>;
}

export interface EngineOptions {
  allowScriptAccess?: boolean;
}

export interface PlayerOptions extends Partial<PlayerSettings> {
  container: string | HTMLElement;
  config?: PlayerConfig | string;
  source?: PlaylistItem;
  startIndex?: number;
  playlistOpen?: boolean;
  width?: number;
  height?: number;
  runtimePath?: string;
  shellUrl?: string;
  engine?: EngineOptions;
  // With autoplay and sound refused by the browser, start muted and offer to
  // unmute (default true).
  autoplayMuted?: boolean;
  // "en" or "zh": the language of the texts the player shows; by default the
  // lang attribute around its container.
  language?: string;
}

export interface TimeInfo {
  current: number;
  duration: number;
}

export interface NeedsTranscode {
  item: PlaylistItem;
  probe: FlvProbeResult;
}

export interface PlayerEvents {
  ready: undefined;
  "item-change": PlaylistItem;
  play: undefined;
  pause: undefined;
  ended: undefined;
  time: TimeInfo;
  error: Error;
  probe: FlvProbeResult;
  "needs-transcode": NeedsTranscode;
  destroy: undefined;
}

export type PlayerEventName = keyof PlayerEvents;
