// The modal dialogs: shown by clearing the overlay's hidden attribute. Only
// the elements marked data-close hide one; the overlay and Escape do not.
export function showDialog(id: string): void {
  const overlay = document.getElementById(id);
  if (overlay) overlay.hidden = false;
}

export function hideDialog(id: string): void {
  const overlay = document.getElementById(id);
  if (overlay) overlay.hidden = true;
}

export function wireDialogs(): void {
  for (const el of document.querySelectorAll<HTMLElement>("[data-close]")) {
    el.addEventListener("click", () => hideDialog(el.dataset.close ?? ""));
  }
}
