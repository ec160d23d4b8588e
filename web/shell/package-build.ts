// "Build Player": the package made from the media list and the settings,
// written file after file into the output folder.
import { playerAssetUrl, playerErrorText } from "@vantreo/player";
import {
  fetchRuntimeNames, gzipBlob, isEmbeddable, localBytesPieces, mediaPath, packedRuntimeKey, htaccessText, pageStyle, playerHtml,
  type LocalBlobEntry, type PlayerSize,
} from "@vantreo/local-open";
import { hasHost } from "./bridge";
import { lookupText } from "./i18n";
import { adFileInUse, packageConfig } from "./package-config";
import { writePackageFile, writePackageText, type PackageData } from "./package-write";
import { refreshOutputDisplay } from "./output";
import { setFileProgress, setProgress } from "./progress";
import { adFile, numberOf, playerSizeValue, readSettings } from "./settings";
import { page } from "./state";
import { showStatus } from "./status";

// A step reports how far it has written a large file.
type FileReport = (path: string, fraction: number) => void;
type Step = (report: FileReport) => Promise<void>;

function buildButton(): HTMLButtonElement | null {
  return document.getElementById("btn-build") as HTMLButtonElement | null;
}

async function fetchAsset(path: string): Promise<Blob | null> {
  const response = await fetch(playerAssetUrl(path));
  return response.ok ? response.blob() : null;
}

// The steps in the order of the package layout; their content is fixed here.
async function buildSteps(): Promise<Step[]> {
  const settings = readSettings();
  const config = packageConfig(page.media, settings, adFile);
  const style = pageStyle(playerSizeValue() as PlayerSize, numberOf("width", 640), numberOf("height", 360));
  const html = playerHtml(style, { inline: config });
  const table: LocalBlobEntry[] = [];
  const write = (path: string, data: PackageData, report?: FileReport) =>
    writePackageFile(path, data, report && ((fraction) => report(path, fraction)));
  const media = (name: string, blob: Blob): Step => async (progress) => {
    await write(mediaPath(name), blob, progress);
    if (isEmbeddable(name)) table.push({ key: mediaPath(name), blob });
  };

  const steps: Step[] = [
    () => write("player.html", html),
    () => write("playlist.json", JSON.stringify(config, null, 2)),
  ];
  for (const entry of page.media) {
    if (entry.payload && entry.payloadName) steps.push(media(entry.payloadName, entry.payload));
  }
  if (adFile.file && adFileInUse(settings, adFile)) steps.push(media(adFile.name, adFile.file));
  for (const name of await fetchRuntimeNames(playerAssetUrl("runtime-files.json"))) {
    steps.push(async (progress) => {
      const blob = await fetchAsset(`runtime/${name}`);
      if (!blob) return;
      if (name.endsWith(".wasm")) {
        showStatus(lookupText("status.compressing"));
        const packed = await gzipBlob(blob);
        table.push({ key: packedRuntimeKey, blob: packed });
        await write(`runtime/${name}.gz`, packed, progress);
        return;
      }
      if (isEmbeddable(name)) table.push({ key: `runtime/${name}`, blob });
      await write(`runtime/${name}`, blob, progress);
    });
  }
  for (const name of ["vorureduvi.js", "vorureduvi.css"]) {
    steps.push(async (progress) => {
      const blob = await fetchAsset(name);
      if (blob) await write(name, blob, progress);
    });
  }
  steps.push(() => writePackageText("runtime/local-bytes.js", localBytesPieces(table)));
  steps.push(() => write("runtime/.htaccess", htaccessText));
  return steps;
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? playerErrorText(failure) : String(failure);
}

function markSaved(): void {
  page.outputSaved = true;
  const hint = document.getElementById("output-file");
  if (hint) hint.textContent = lookupText("output.saved", page.outputFolder);
  refreshOutputDisplay();
}

export async function buildPackage(): Promise<void> {
  if (page.building) return;
  if (hasHost() && !page.outputFolder) {
    showStatus(lookupText("output.need"));
    return;
  }
  page.building = true;
  const button = buildButton();
  if (button) button.disabled = true;
  document.getElementById("open-output")?.classList.remove("is-ready");
  document.getElementById("build-progress")?.classList.remove("is-done");
  setProgress(0);
  try {
    const steps = await buildSteps();
    for (const [index, step] of steps.entries()) {
      const before = (index * 100) / steps.length;
      const share = 100 / steps.length;
      await step((path, fraction) => {
        const percent = before + share * Math.min(1, fraction);
        setFileProgress(percent, lookupText("status.writingFile", Math.round(percent), path));
      });
      setProgress(Math.round(((index + 1) * 100) / steps.length));
    }
    markSaved();
    setProgress(100);
  } catch (failure) {
    showStatus(failureText(failure));
  } finally {
    page.building = false;
    if (button) button.disabled = false;
  }
}
