// The output folder: where a build writes, its display in the output bar and
// the two folder actions of the File menu and the output bar.
import { hasHost, invoke } from "./bridge";
import { lookupText } from "./i18n";
import { page, storageKeys, writeStored } from "./state";
import { showStatus } from "./status";

// Used for this run only when neither storage nor the host gives a folder.
const fallbackFolder = "Videos\\Vantreo_Output";

export async function resolveOutputFolder(): Promise<void> {
  if (page.outputFolder) return;
  if (hasHost()) {
    try {
      const answer = await invoke("default_output_dir");
      if (typeof answer === "string" && answer !== "") {
        page.outputFolder = answer;
        writeStored(storageKeys.output, answer);
        return;
      }
    } catch {
      // falls through to the fixed folder
    }
  }
  page.outputFolder = fallbackFolder;
}

// The hint keeps a "Saved to" text made by a finished build until another
// folder is chosen; otherwise it follows the current language.
export function refreshOutputDisplay(): void {
  const field = document.getElementById("output-dir") as HTMLInputElement | null;
  if (field) field.value = page.outputFolder;
  const hint = document.getElementById("output-file");
  if (hint && !page.outputSaved) hint.textContent = page.outputFolder ? "" : lookupText("output.empty");
}

// The dialog may answer with a text, a list of texts or a record with a path.
export function dialogPath(answer: unknown): string {
  if (typeof answer === "string") return answer;
  if (Array.isArray(answer)) return answer.length ? dialogPath(answer[0]) : "";
  if (answer && typeof answer === "object" && typeof (answer as { path?: unknown }).path === "string") {
    return (answer as { path: string }).path;
  }
  return "";
}

export async function chooseOutputFolder(): Promise<void> {
  if (!hasHost()) return;
  const options: Record<string, unknown> = { directory: true };
  if (page.outputFolder) options.defaultPath = page.outputFolder;
  let path: string;
  try {
    path = dialogPath(await invoke("plugin:dialog|open", { options }));
  } catch {
    return;
  }
  if (!path) return;
  page.outputFolder = path;
  writeStored(storageKeys.output, path);
  page.outputSaved = false;
  refreshOutputDisplay();
}

export function openOutputFolder(): void {
  if (!page.outputFolder) {
    showStatus(lookupText("output.need"));
    return;
  }
  if (hasHost()) invoke("open_folder", { path: page.outputFolder }).catch(() => undefined);
}
