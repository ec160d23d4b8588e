#!/usr/bin/env node
// Writes the page glue's typed view of the WebAssembly module's exports from
// runtime/core/api/exports.def, the list the C++ side declares them from.
// Every value crossing is a number on the page (pointers are 32-bit offsets
// into the module's memory). Rewrites the file only when its text changes.
//
//   node tools/runtime-exports.mjs            (writes the file)
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const EXPORTS_DEF = join(root, "runtime/core/api/exports.def");
export const EXPORTS_TS = join(root, "runtime/web/engine/exports.generated.ts");

const LINE = /^BRELVIN_EXPORT\((\w+),\s*([^,]+?),\s*\((.*)\)\)\s*$/;

// [{ name, returns: boolean, params: [names] }] from the list's text.
export function parseExports(text) {
  const out = [];
  text.split("\n").forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith("//")) return;
    const m = LINE.exec(line);
    if (!m) throw new Error(`exports.def:${i + 1}: not an export line: ${line}`);
    const params = m[3].trim() ? m[3].split(",").map((p) => {
      const name = /(\w+)\s*$/.exec(p.trim());
      if (!name) throw new Error(`exports.def:${i + 1}: parameter without a name: ${p}`);
      return name[1];
    }) : [];
    out.push({ name: m[1], returns: m[2].trim() !== "void", params });
  });
  return out;
}

export function exportsModule(list) {
  const names = list.map((e) => `  "${e.name}",`).join("\n");
  const members = list.map((e) =>
    `  ${e.name}(${e.params.map((p) => `${p}: number`).join(", ")}): ${e.returns ? "number" : "void"};`).join("\n");
  return `// Written by tools/runtime-exports.mjs from runtime/core/api/exports.def.
export const EXPORT_NAMES = [
${names}
] as const;

export interface ModuleExports {
  memory: WebAssembly.Memory;
  _initialize?: () => void;
${members}
}
`;
}

export function writeExportsModule() {
  const text = exportsModule(parseExports(readFileSync(EXPORTS_DEF, "utf8")));
  if (existsSync(EXPORTS_TS) && readFileSync(EXPORTS_TS, "utf8") === text) return;
  writeFileSync(EXPORTS_TS, text);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) writeExportsModule();
