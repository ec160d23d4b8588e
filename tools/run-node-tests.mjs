#!/usr/bin/env node
// Runs node's test runner (TypeScript through tsx) over every *.test.ts file
// under the given folders.   node tools/run-node-tests.mjs [--concurrency N] DIR...
import { readdirSync, statSync, existsSync } from "node:fs";
import { join } from "node:path";
import { spawnSync } from "node:child_process";

const args = process.argv.slice(2);
let concurrency = null;
const dirs = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--concurrency") concurrency = args[++i];
  else dirs.push(args[i]);
}

function collect(dir, out) {
  if (!existsSync(dir)) return out;
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) collect(path, out);
    else if (name.endsWith(".test.ts")) out.push(path);
  }
  return out;
}

const files = dirs.flatMap((d) => collect(d, []));
if (files.length === 0) {
  console.log(`no test files under ${dirs.join(", ")}`);
  process.exit(0);
}
const nodeArgs = ["--import", "tsx", "--test", "--test-reporter=spec"];
if (concurrency) nodeArgs.push(`--test-concurrency=${concurrency}`);
const run = spawnSync(process.execPath, [...nodeArgs, ...files], { stdio: "inherit" });
process.exit(run.status ?? 1);
