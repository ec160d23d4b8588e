// The player's shared source: both builds expose what this module exports.
export { VoruReduvi } from "./player";
export {
  itemFromUrl, itemFromAddress, itemFromFile, isDirectMedia, isDirectMediaFile, typeFromName, absoluteMediaUrl,
} from "./media-types";
export { playerErrorText, messages } from "./messages";
export { playerAssetUrl } from "./asset-url";
export { formatTime } from "./format-time";
export { playerIcons } from "./icons";
export { SKINS, PALETTES } from "./skins";
export type { PlaybackEngine } from "./engines/engine";
export type {
  AdEntry, MediaType, PlayerConfig, PlayerEventName, PlayerEvents, PlayerMode, PlayerOptions, PlayerSettings,
  PlaylistItem, Watermark,
} from "./types";
