// Runs a check program (checks/*.hx) on swf-run --strict and fails unless it
// loaded, threw nothing uncaught, and every line it printed is "ok ...".
// With STACK_KIB, swf-run's native stack is that small.
//   node run-checks.mjs SWF_RUN PROGRAM.swf EXPECTED_CHECKS [STACK_KIB]
import { spawnSync } from 'node:child_process';

const [swfRun, swf, expected, stackKib] = process.argv.slice(2);
const args = [swf, '--frames', '3', '--strict'];
const r = stackKib
  ? spawnSync('sh', ['-c', `ulimit -s ${Number(stackKib)} && exec "$@"`, 'sh', swfRun, ...args], { encoding: 'utf8', timeout: 60000 })
  : spawnSync(swfRun, args, { encoding: 'utf8', timeout: 60000 });
if (r.error) throw r.error;
const lines = r.stdout.split('\n').filter((l) => l !== '');
const failed = lines.filter((l) => !l.startsWith('ok '));
for (const l of failed) console.error(l);
if (r.stderr.trim() !== '') console.error(`swf-run reported:\n${r.stderr}`);
const passed = lines.length - failed.length;
console.log(`${passed} of ${expected} checks passed (swf-run status ${r.status})`);
process.exit(r.status === 0 && failed.length === 0 && passed === Number(expected) ? 0 : 1);
