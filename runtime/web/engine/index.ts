// The Flash emulation runtime's page glue: the page object BrelvinPlayer, the
// "brelvin-player" element and its control object, over brelvin.wasm. One
// compiled module per page, one module instance (and memory) per element.
// Built into the classic script runtime/engine.js.
import type { RuntimeElement, RuntimeSource } from "./control";
import { PlayerElement } from "./element";
import { compileModule } from "./module-loading";
import { runtimePage } from "./page-object";

function register(): void {
  // A second copy of the script leaves the first one's registration alone.
  if (typeof runtimePage.newest === "function" && runtimePage.__brelvinEngine) return;
  if (!customElements.get("brelvin-player")) customElements.define("brelvin-player", PlayerElement);
  const source: RuntimeSource = {
    name: "brelvin",
    version: "1.0.0",
    config: runtimePage.config!,
    createPlayer: () => document.createElement("brelvin-player") as unknown as RuntimeElement,
    compile: compileModule,
  };
  const sources = runtimePage.sources || [];
  sources.push(source);
  runtimePage.sources = sources;
  runtimePage.newest = () => (sources.length ? sources[sources.length - 1] : null);
  runtimePage.__brelvinEngine = true;
}

register();
