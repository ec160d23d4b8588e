// How the selection and the current index move when rows are removed or
// clicked. The selection is a set of row indices; these rules leave at most one.

export interface ListPosition {
  selection: ReadonlySet<number>;
  current: number;
}

// The indices to remove, highest first, and where selection and current end up.
export function afterRemoval(
  length: number,
  position: ListPosition,
): { removeOrder: number[]; position: ListPosition } {
  const removeOrder = [...position.selection].filter((i) => i >= 0 && i < length).sort((a, b) => b - a);
  const remaining = length - removeOrder.length;
  const current = position.current < remaining ? position.current : Math.max(0, remaining - 1);
  return { removeOrder, position: { selection: remaining > 0 ? new Set([current]) : new Set(), current } };
}

export function afterRowClick(position: ListPosition, row: number): ListPosition {
  const onlySelected = position.selection.size === 1 && position.selection.has(row);
  return { selection: onlySelected ? new Set() : new Set([row]), current: row };
}

// After an add, the last entry is current and alone selected.
export function afterAdd(length: number): ListPosition {
  const current = Math.max(0, length - 1);
  return { selection: length > 0 ? new Set([current]) : new Set(), current };
}
