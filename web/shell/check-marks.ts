// Check marks of the Theme and Language fly-outs: exactly one entry of each
// group carries "is-selected".
export function markSelected(ids: readonly string[], chosen: string): void {
  for (const id of ids) {
    const entry = document.getElementById(id);
    entry?.classList.toggle("is-selected", id === chosen);
    entry?.setAttribute("aria-checked", String(id === chosen));
  }
}
