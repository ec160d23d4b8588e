// The skins and palettes the style sheet knows, in menu order.

export interface SkinInfo {
  name: string;
  label: string;
  swatch: string;
}

export const SKINS: readonly SkinInfo[] = [
  { name: "modern", label: "Modern", swatch: "#3b82f6" },
  { name: "minimal", label: "Minimal", swatch: "#e8eef7" },
  { name: "classic", label: "Classic", swatch: "#ff6432" },
  { name: "studio", label: "Studio", swatch: "#7c5cff" },
  { name: "cinema", label: "Cinema", swatch: "#e11d48" },
  { name: "soft", label: "Soft", swatch: "#38bdf8" },
  { name: "frame", label: "Frame", swatch: "#94a3b8" },
  { name: "neon", label: "Neon", swatch: "#22d3ee" },
  { name: "luxe", label: "Luxe", swatch: "#c9a227" },
  { name: "arc", label: "Arc", swatch: "#60a5fa" },
  { name: "pro", label: "Pro", swatch: "#38bdf8" },
  { name: "vinyl", label: "Vinyl", swatch: "#f97316" },
];

export const PALETTES: readonly string[] = [
  "azure", "midnight", "ocean", "amber", "rose", "forest", "graphite", "gold", "ivory", "crimson", "sapphire", "copper",
];

export const DEFAULT_SKIN = "modern";
export const DEFAULT_PALETTE = "azure";

export function skinName(name: unknown): string {
  return SKINS.some((s) => s.name === name) ? (name as string) : DEFAULT_SKIN;
}

export function paletteName(name: unknown): string {
  return PALETTES.includes(name as string) ? (name as string) : DEFAULT_PALETTE;
}

export function skinLabel(name: string): string {
  return SKINS.find((s) => s.name === name)?.label ?? name;
}
