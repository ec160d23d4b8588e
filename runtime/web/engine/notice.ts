// A line of text over the movie: the movie's scripts were stopped, or the
// runtime failed. One notice per element; a later one replaces it.
export const NOTICE_STYLE =
  ".notice{position:absolute;left:8px;right:8px;bottom:8px;padding:6px 10px;background:#222d;color:#eee;" +
  "font:13px sans-serif;border-radius:4px;pointer-events:none;overflow-wrap:anywhere}" +
  ".notice.failed{background:#611d}";

export const SCRIPTS_STOPPED = "The movie's scripts ran too long and were stopped; the animation goes on.";

export function showNotice(shadow: ShadowRoot, text: string, failed: boolean): void {
  let box = shadow.querySelector<HTMLDivElement>(".notice");
  if (!box) {
    box = document.createElement("div");
    box.setAttribute("role", "status");
    shadow.append(box);
  }
  box.className = failed ? "notice failed" : "notice";
  box.textContent = text;
}
