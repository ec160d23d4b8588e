// Runs one conformance program twice, compiled to SWF (on swf-run) and to
// JavaScript (on node), and fails when their trace lines differ or the SWF
// run reports an error.
//   node compare-traces.mjs SWF_RUN PROGRAM.swf PROGRAM.js [FRAMES]
import { spawnSync } from 'node:child_process';

const [swfRun, swf, js, frames = '2'] = process.argv.slice(2);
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
let failed = actual.status !== 0 || actual.stderr.trim() !== '';
if (actual.stderr.trim() !== '') console.error(`swf-run reported:\n${actual.stderr}`);
for (let i = 0; i < Math.max(want.length, got.length); i++) {
  if (want[i] !== got[i]) {
    failed = true;
    console.error(`line ${i + 1}:\n  node:    ${want[i] ?? '(missing)'}\n  swf-run: ${got[i] ?? '(missing)'}`);
  }
}
if (failed) process.exit(1);
console.log(`${got.length} trace lines agree`);
