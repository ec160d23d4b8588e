// The player's state in one object, and the requests its controls send. The
// player alone changes the state; controls read it to paint themselves and
// ask for changes through the requests, never by writing to the player.
import type { PlaybackEngine } from "./engines/engine";
import type { Language } from "./messages";
import type { PlayerSettings, PlaylistItem } from "./types";

export interface PlayerState {
  settings: PlayerSettings;
  items: PlaylistItem[];
  // The current item's position in items.
  index: number;
  engine: PlaybackEngine | null;
  playing: boolean;
  muted: boolean;
  // The volume to return to when unmuted.
  heldVolume: number;
  // Seconds counted by the player's own clock, for engines that report no time.
  elapsed: number;
  // An item is being opened; a play request waits for it (pendingPlay).
  opening: boolean;
  pendingPlay: boolean;
  // The player is moving on to the next item by itself.
  advancing: boolean;
  playlistEnded: boolean;
  // Just replayed for repeat-one: the shell movie's end is not counted again
  // until its position is back near the start.
  repeatHold: boolean;
  listOpen: boolean;
}

export interface PlayerRequests {
  play(): void;
  togglePlay(): void;
  // A press on the picture or a play key: ignored while a fill ad holds the
  // content.
  userTogglePlay(): void;
  next(): void;
  seek(seconds: number): void;
  // Keyboard seeking: silently nothing where the item cannot seek.
  seekBy(seconds: number): void;
  seekToShare(share: number): void;
  // A live stream with a window: back to its live edge, playing.
  goLive(): void;
  volumeBy(delta: number): void;
  volume(value: number): void;
  mute(flag: boolean): void;
  toggleRepeatOne(): void;
  toggleRepeatList(): void;
  setListOpen(open: boolean): void;
  setSkin(name: string): void;
  fullscreen(): void;
  openAt(position: number): void;
  removeItem(position: number): void;
  enqueue(items: PlaylistItem[]): void;
  // A blob: address the player revokes when its item goes.
  trackBlobUrl(url: string): void;
  openFilePicker(): void;
  openAddressDialog(): void;
  // Closes the skin menu and the address dialog.
  closeMenus(): void;
}

// What every control is made with: where it lives, the state it paints from
// and the requests it sends.
export interface ControlContext {
  readonly root: HTMLElement;
  readonly state: Readonly<PlayerState>;
  readonly requests: PlayerRequests;
  // The language of the texts controls show (see messages.ts).
  readonly language: Language | undefined;
  listen(target: EventTarget, type: string, handler: EventListener, capture?: boolean): void;
}
