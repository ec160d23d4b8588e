// The build's progress: the bar under the output bar and the status line.
import { lookupText } from "./i18n";
import { showStatus } from "./status";

function setBar(percent: number): void {
  const track = document.getElementById("build-progress");
  const bar = track?.querySelector<HTMLElement>(".progress-bar");
  if (bar) bar.style.width = `${percent}%`;
  track?.setAttribute("aria-valuenow", String(Math.round(percent)));
}

export function setProgress(percent: number): void {
  const value = Math.min(100, Math.max(0, percent));
  setBar(value);
  const done = value >= 100;
  document.getElementById("build-progress")?.classList.toggle("is-done", done);
  document.getElementById("open-output")?.classList.toggle("is-ready", done);
  showStatus(done ? lookupText("status.built") : lookupText("status.buildingProgress", Math.round(value)));
}

// Within one large file: the bar moves on, the status line names the step's
// percentage and what is being written.
export function setFileProgress(percent: number, text: string): void {
  setBar(Math.min(100, Math.max(0, percent)));
  showStatus(text);
}
