// Module build: the pages' import of the player. Its own address anchors the
// runtime folder.
import { setPlayerModuleAddress } from "./asset-url";

setPlayerModuleAddress(import.meta.url);

export * from "./index";
