// Runs a check program (checks/*.hx) on swf-run --strict and fails unless it
// loaded, every line it printed is "ok ...", it printed the expected count,
// and swf-run exited with the expected status (0: nothing uncaught).
//   node run-checks.mjs SWF_RUN PROGRAM.swf EXPECTED_CHECKS
//        [--status N] [--address-space MIB] [--stack-kib KIB] [--frames N] [--once TEXT] [SWF_RUN_ARGUMENT]...
// --address-space runs swf-run under that `ulimit -v`, --stack-kib with
// that small a native stack (`ulimit -s`); --once TEXT wants exactly one
// line of swf-run's reports holding TEXT.
import { spawnSync } from 'node:child_process';

const [swfRun, swf, expected, ...rest] = process.argv.slice(2);
let status = 0, frames = '3', addressSpace = null, stackKib = null, once = null;
const extra = [];
for (let i = 0; i < rest.length; i++) {
  if (rest[i] === '--status') status = Number(rest[++i]);
  else if (rest[i] === '--address-space') addressSpace = Number(rest[++i]);
  else if (rest[i] === '--stack-kib') stackKib = Number(rest[++i]);
  else if (rest[i] === '--frames') frames = rest[++i];
  else if (rest[i] === '--once') once = rest[++i];
  else extra.push(rest[i]);
}
const args = [swf, '--frames', frames, '--strict', ...extra];
const limits = [addressSpace ? `ulimit -v ${addressSpace * 1024}` : '', stackKib ? `ulimit -s ${stackKib}` : '']
  .filter((l) => l);
const r = limits.length
  ? spawnSync('sh', ['-c', `${limits.join(' && ')} && exec "$0" "$@"`, swfRun, ...args], { encoding: 'utf8', timeout: 120000 })
  : spawnSync(swfRun, args, { encoding: 'utf8', timeout: 120000 });
if (r.error) throw r.error;
const lines = r.stdout.split('\n').filter((l) => l !== '');
const failed = lines.filter((l) => !l.startsWith('ok '));
for (const l of failed) console.error(l);
if (r.stderr.trim() !== '') console.error(`swf-run reported:\n${r.stderr}`);
const passed = lines.length - failed.length;
console.log(`${passed} of ${expected} checks passed (swf-run status ${r.status}, expected ${status})`);
const onceHeld = once === null || r.stderr.split('\n').filter((l) => l.includes(once)).length === 1;
if (!onceHeld) console.error(`wanted one report holding "${once}"`);
process.exit(r.status === status && failed.length === 0 && passed === Number(expected) && onceHeld ? 0 : 1);
