// The benchmark's yardstick: the algorithm of workload.h in JavaScript,
// timed under `node --jitless` (an interpreter, as ours is).
'use strict';
function run(n) {
  const o = { x: 0 };
  let s = '';
  let total = 0;
  function add(a, b) { return a + b; }
  for (let i = 0; i < n; i++) {
    o.x = add(o.x, i & 7);
    s += 'ab';
    if (s.length > 1000) s = '';
    total += s.length;
  }
  return o.x + total;
}
const n = Number(process.argv[2] || 1000000);
const runs = Number(process.argv[3] || 5);
const times = [];
let result;
for (let r = 0; r < runs; r++) {
  const t0 = process.hrtime.bigint();
  result = run(n);
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ result, median_ms: times[Math.floor(runs / 2)], times }));
