// The seam to the engines that run on the Flash emulation runtime: SWF movies
// and FLV video through the shell movie. Until they are in this build, items
// routed here fail with a clear text instead of a silent stage.
import { messages } from "../messages";
import type { EngineHandlers, PlaybackEngine } from "./engine";

export interface FlashEngineContext extends EngineHandlers {
  stage: HTMLElement;
  runtimeFolder: string;
  shellUrl: string;
  allowScriptAccess: boolean;
  allowItemLoop: () => boolean;
}

export function makeSwfEngine(_context: FlashEngineContext): PlaybackEngine {
  throw new Error(messages.flashUnavailable);
}

export function makeFlvShellEngine(_context: FlashEngineContext): PlaybackEngine {
  throw new Error(messages.flashUnavailable);
}
