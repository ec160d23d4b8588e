// Check marks of the Theme and Language fly-outs: exactly one entry of each
// group carries "is-selected".
export function markSelected(ids: readonly string[], chosen: string): void {
  for (const id of ids) {
    document.getElementById(id)?.classList.toggle("is-selected", id === chosen);
  }
}
