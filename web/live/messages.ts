// Every user-facing text of the live stream page.

export const RTMP_REFUSED = "RTMP cannot play in the browser. Restream it as HLS and open the .m3u8 address.";
export const PLAYBACK_FAILED = "Playback failed.";
export const livePageBroken = "Live page is missing its player.";
