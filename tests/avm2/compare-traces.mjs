// Runs one conformance program compiled to SWF (on swf-run) and to
// JavaScript (on node), and fails when their trace lines differ or the SWF
// run reports an error. With --interp, haxe's own interpreter is a second
// oracle: a line that differs from node's but equals the interpreter's is
// target-specific in Haxe itself and is not held against the SWF run.
//   node compare-traces.mjs SWF_RUN PROGRAM.swf PROGRAM.js [--interp HAXE CLASSPATH MAIN]
import { spawnSync } from 'node:child_process';

const args = process.argv.slice(2);
const [swfRun, swf, js] = args;
const frames = '30';
const interpAt = args.indexOf('--interp');
const run = (cmd, args) => {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 60000, env: { ...process.env, TZ: 'UTC' } });
  if (r.error) throw r.error;
  return r;
};
const expected = run(process.execPath, [js]);
if (expected.status !== 0) {
  console.error(`node failed on ${js}:\n${expected.stderr}`);
  process.exit(2);
}
const actual = run(swfRun, [swf, '--frames', frames]);
const lines = (s) => s.split('\n').filter((l, i, a) => l !== '' || i < a.length - 1);
const want = lines(expected.stdout);
const got = lines(actual.stdout);
let second = null;
if (interpAt >= 0) {
  const [haxe, cp, main] = args.slice(interpAt + 1);
  const r = run(haxe, ['-cp', cp, '-main', main, '--interp']);
  // The interpreter names files by their path on the class path.
  if (r.status === 0) second = lines(r.stdout).map((l) => l.replace(/^[^:]*\/([^/:]+\.hx:)/, '$1'));
  // An oracle that disagrees on most lines is not one: compare everything.
  if (second && second.filter((l, i) => l !== want[i]).length * 2 > want.length) second = null;
}
let failed = actual.status !== 0 || actual.stderr.trim() !== '';
if (actual.stderr.trim() !== '') console.error(`swf-run reported:\n${actual.stderr}`);
let skipped = 0;
for (let i = 0; i < Math.max(want.length, got.length); i++) {
  if (second && second.length === want.length && got[i] !== want[i] && got[i] === second[i]) {
    skipped++;
    continue;
  }
  if (want[i] !== got[i]) {
    failed = true;
    console.error(`line ${i + 1}:\n  node:    ${want[i] ?? '(missing)'}\n  swf-run: ${got[i] ?? '(missing)'}`);
  }
}
if (failed) process.exit(1);
console.log(`${got.length} trace lines agree` + (skipped ? ` (${skipped} with haxe --interp, not node)` : ''));
