#!/usr/bin/env node
// Builds the page tree from web/ into the output folder, file for file at its
// catalogue key, as listed in web/pages.json. Entries placed by the CMake build
// (runtime, Haxe movies, icon) must already be there; they are only checked.
//
//   node tools/build-pages.mjs --out build/pages [--check]
import { build } from "esbuild";
import { mkdir, copyFile, writeFile, access, mkdtemp, rm } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { tmpdir } from "node:os";
import { writeExportsModule } from "./runtime-exports.mjs";
import { pathToFileURL, fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const manifest = JSON.parse(readFileSync(join(root, "web/pages.json"), "utf8"));
const args = process.argv.slice(2);
const outDir = resolve(args[args.indexOf("--out") + 1] ?? "build/pages");
if (!args.includes("--out")) throw new Error("usage: build-pages.mjs --out DIR");

const sharedModules = Object.fromEntries(
  Object.entries(manifest.modules).filter(([name]) => name.startsWith("@")));

// ES module builds keep the shared modules as separate files beside them;
// classic (iife) builds carry everything inside.
function sharedModulePlugin(external) {
  return {
    name: "shared-modules",
    setup(b) {
      b.onResolve({ filter: /^@vantreo\// }, (a) => {
        const runtimePath = sharedModules[a.path];
        if (!runtimePath) return { errors: [{ text: `unknown shared module ${a.path}` }] };
        if (external) return { path: runtimePath, external: true };
        const name = a.path.slice("@vantreo/".length);
        const dir = { player: "player", "flv-probe": "probe", "local-open": "local-open" }[name];
        return { path: join(root, "web", dir, "index.ts") };
      });
    },
  };
}

const targetOf = (key) => join(outDir, key.slice(1));

async function bundle(entry) {
  const esm = entry.format === "esm";
  await build({
    entryPoints: [join(root, entry.bundle)],
    outfile: targetOf(entry.key),
    bundle: true,
    format: esm ? "esm" : "iife",
    platform: "browser",
    target: ["es2020"],
    minify: true,
    legalComments: "none",
    logLevel: "warning",
    plugins: [sharedModulePlugin(esm)],
  });
}

// A generator module's default export receives a reader for files already in
// the page tree and returns the file's bytes or text.
async function generate(entry, scratch) {
  const out = join(scratch, entry.key.replace(/[^A-Za-z0-9]/g, "_") + ".mjs");
  await build({
    entryPoints: [join(root, entry.generate)], outfile: out, bundle: true,
    format: "esm", platform: "node", logLevel: "warning", plugins: [sharedModulePlugin(false)],
  });
  const mod = await import(pathToFileURL(out).href);
  const readPage = (key) => readFileSync(targetOf(key));
  const body = await mod.default({ readPage });
  await writeFile(targetOf(entry.key), body);
}

async function main() {
  writeExportsModule();
  const scratch = await mkdtemp(join(tmpdir(), "vantreo-pages-"));
  try {
    const later = [];
    for (const entry of manifest.entries) {
      await mkdir(dirname(targetOf(entry.key)), { recursive: true });
      if (entry.copy) await copyFile(join(root, entry.copy), targetOf(entry.key));
      else if (entry.bundle) await bundle(entry);
      else if (entry.generate) later.push(entry);
    }
    // Generated files may read bundled, copied and CMake-placed ones.
    for (const entry of later) await generate(entry, scratch);
    const missing = [];
    for (const entry of manifest.entries) {
      try { await access(targetOf(entry.key)); } catch { missing.push(entry.key); }
    }
    if (missing.length) throw new Error(`page tree is missing: ${missing.join(", ")}`);
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(`build-pages: ${err.message}`); process.exit(1); });
