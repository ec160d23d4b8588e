// The engines that run on the Flash emulation runtime: SWF movies, and FLV
// video through the shell movie.
import type { EngineHandlers, PlaybackEngine } from "./engine";
import { SwfEngine } from "./swf-engine";
import { FlvShellEngine } from "./flv-shell-engine";

export interface FlashEngineContext extends EngineHandlers {
  stage: HTMLElement;
  runtimeFolder: string;
  shellUrl: string;
  allowScriptAccess: boolean;
  allowItemLoop: () => boolean;
}

export function makeSwfEngine(context: FlashEngineContext): PlaybackEngine {
  return new SwfEngine({
    stage: context.stage, runtimeFolder: context.runtimeFolder, allowScriptAccess: context.allowScriptAccess,
    allowItemLoop: context.allowItemLoop, onEnded: context.onEnded, onError: context.onError,
  });
}

export function makeFlvShellEngine(context: FlashEngineContext): PlaybackEngine {
  return new FlvShellEngine({
    stage: context.stage, runtimeFolder: context.runtimeFolder, shellUrl: context.shellUrl,
    onTime: context.onTime, onError: context.onError, onMeta: context.onMeta,
  });
}
