// Range inputs paint their filled share through --p, so the track shows the
// played or set part in the fill colour.
import { el } from "../dom";

export function makeSlider(className: string, max: number, step: number, label?: string): HTMLInputElement {
  const slider = el("input", className);
  slider.type = "range";
  slider.min = "0";
  slider.max = String(max);
  slider.step = String(step);
  slider.value = "0";
  if (label) slider.setAttribute("aria-label", label);
  return slider;
}

export function paintFill(slider: HTMLInputElement, share: number): void {
  const p = Number.isFinite(share) ? Math.min(1, Math.max(0, share)) : 0;
  slider.style.setProperty("--p", `${(p * 100).toFixed(2)}%`);
}
