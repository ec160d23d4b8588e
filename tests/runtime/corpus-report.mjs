// Runs swf-report over the corpus and compares it with the committed report:
// no movie may run fewer frames, have more script errors, or miss more than
// it did; a movie with script errors must be listed, with its reason, among
// the expected ones. Improvements pass, with a note to refresh the report.
// usage: node corpus-report.mjs SWF_REPORT CORPUS_DIR REPORT EXPECTED
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

const [tool, corpus, reportFile, expectedFile] = process.argv.slice(2);

// "NAME: SWF v, kind, F frames, E script errors[, …][; missing: a, b]"
function parse(text) {
  const movies = new Map();
  for (const line of text.split("\n")) {
    const m = /^(\S+\.swf): (?:not loaded: (.*)|SWF \d+, [^,]+, (\d+) frames, (\d+) script errors(.*))$/i.exec(line);
    if (!m) continue;
    const missingAt = (m[5] ?? "").indexOf("; missing: ");
    const missing = missingAt < 0 ? [] : m[5].slice(missingAt + 11).split(", ");
    movies.set(m[1], { loaded: m[2] === undefined, frames: Number(m[3] ?? 0), errors: Number(m[4] ?? 0), missing, line });
  }
  return movies;
}

const expectedErrors = new Set(readFileSync(expectedFile, "utf8").split("\n")
  .filter((l) => l && !l.startsWith("#")).map((l) => l.slice(0, l.indexOf(":"))));
let output;
try {
  output = execFileSync(tool, [corpus, "--frames", "300"], { encoding: "utf8", maxBuffer: 1 << 26 });
} catch (e) {
  output = e.stdout ?? "";  // a movie that does not load is judged below
}
const now = parse(output);
const before = parse(readFileSync(reportFile, "utf8"));
const problems = [];
let improved = false;
if (now.size === 0) problems.push("swf-report printed no movies:\n" + output);
for (const [name, was] of before) {
  const is = now.get(name);
  if (!is) { problems.push(`${name}: no longer reported`); continue; }
  if (was.loaded && !is.loaded) problems.push(`${name}: no longer loads: ${is.line}`);
  if (is.frames < was.frames) problems.push(`${name}: ran ${is.frames} frames, ${was.frames} before`);
  if (is.errors > was.errors) problems.push(`${name}: ${is.errors} script errors, ${was.errors} before: ${is.line}`);
  const newlyMissing = is.missing.filter((m) => !was.missing.includes(m));
  if (newlyMissing.length) problems.push(`${name}: now missing ${newlyMissing.join(", ")}`);
  if (is.line !== was.line) improved = true;
}
for (const [name, is] of now) {
  if (!before.has(name)) improved = true;
  if (is.errors > 0 && !expectedErrors.has(name)) problems.push(`${name}: unexpected script errors: ${is.line}`);
}
if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
if (improved) console.log("the corpus report changed for the better; refresh " + reportFile + " with swf-report");
console.log(`${now.size} corpus movies: none ran worse than the committed report`);
