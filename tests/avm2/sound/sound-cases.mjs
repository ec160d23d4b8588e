// Runs each case of SoundCases.swf on swf-run --audio and checks what it
// traced and the sound it wrote (16-bit stereo at 44.1 kHz; the movie runs
// at 30 fps, 1470 frames of sound per movie frame).
//   node sound-cases.mjs SWF_RUN SoundCases.swf WORK_DIR
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const [swfRun, swf, work] = process.argv.slice(2);
mkdirSync(work, { recursive: true });

function run(name, frames) {
  const wav = join(work, `${name}.wav`);
  const r = spawnSync(swfRun, [swf, '--frames', String(frames), '--param', `name=${name}`, '--audio', wav, '--strict'],
    { encoding: 'utf8', timeout: 60000 });
  if (r.error) throw r.error;
  const bytes = readFileSync(wav);
  const samples = new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length));
  return { status: r.status, stderr: r.stderr, lines: r.stdout.split('\n').filter((l) => l !== '').map((l) => l.replace(/^\S+\.hx:\d+: /, '')), samples };
}

// Frames until the sound falls silent for good.
function sounding(s) {
  for (let i = s.length - 1; i >= 0; i--) if (s[i] !== 0) return Math.floor(i / 2) + 1;
  return 0;
}
const at = (s, frame) => [s[2 * frame], s[2 * frame + 1]];
function peak(s) {
  let p = 0;
  for (const v of s) p = Math.max(p, Math.abs(v));
  return p;
}
// The left channel's frequency over frames [from, to), from its zero crossings.
function frequency(s, from, to) {
  let crossings = 0;
  for (let i = from + 1; i < to; i++) if ((s[2 * i - 2] < 0) !== (s[2 * i] < 0)) crossings++;
  return crossings / 2 / ((to - from) / 44100);
}
const near = (got, want, tolerance) => Math.abs(got - want) <= tolerance;
const numbers = (line) => line.split(' ').slice(1).map(Number);

const cases = [
  ['an embedded sound looped twice plays twice its length', 'loops', 12, (r) => [
    [r.lines.join('|'), 'length 100|complete 100'],
    [sounding(r.samples), 8820], [at(r.samples, 8000).join(), '10000,10000']]],
  ['a transform of volume 0.5 halves the level', 'half', 6, (r) => [
    [peak(r.samples), 5000], [sounding(r.samples), 4410]]],
  ['position advances with the mix, soundComplete ends it', 'position', 8, (r) => [
    [r.lines.length, 4],
    [numbers(r.lines[0])[0], 1470 / 44.1, 0.5], [numbers(r.lines[1])[0], 2940 / 44.1, 0.5],
    [numbers(r.lines[2])[0], 100, 0.5], [r.lines[3], 'complete 100']]],
  ['a stopped channel goes silent without soundComplete', 'stop', 8, (r) => [
    [r.lines.join('|'), ''], [sounding(r.samples), 1470]]],
  ['peaks, and a transform set while it plays', 'live', 12, (r) => [
    [r.lines.join('|'), 'peaks 10000 10000|transform 0.5 0 1'],
    [at(r.samples, 100).join(), '10000,10000'], [at(r.samples, 2000).join(), '5000,5000'],
    [at(r.samples, 3000).join(), '0,5000'], [sounding(r.samples), 13230]]],
  ['the mixer transform halves everything, stopAll ends it silently', 'mixer', 10, (r) => [
    [r.lines.join('|'), ''], [peak(r.samples), 5000], [sounding(r.samples), 2940]]],
  ['a generated sine plays its requests and ends on a short one', 'sine', 30, (r) => [
    [r.lines.slice(0, 4).join('|'), 'request at 0|request at 2048|request at 4096|spectrum 2048 peak bin 10'],
    [numbers(r.lines[4])[0], 21480 / 44.1, 0.5], [r.lines.length, 5],
    [sounding(r.samples), 21480, 2], [peak(r.samples), 16384, 2],
    [frequency(r.samples, 0, 21480), 44100 * 10 / 512, 2]]],
  ['extract gives 44.1 kHz stereo floats, going on where it ended', 'extract', 1, (r) => [
    [r.lines.join('|'), 'extract 1000 8000|first 0.30517578125 0.30517578125|extract 3410|extract 10 27368']]],
  ['an embedded MP3 sound plays its sine twice, extract gives all of it', 'mp3', 45, (r) => {
    const length = numbers(r.lines[0])[0], frames = numbers(r.lines[1])[0];
    return [
      [frames, length * 44.1, 44.1], [length, 500, 100],
      [frequency(r.samples, 3000, 20000), 44100 * 10 / 512, 2], [peak(r.samples), 16384, 1000],
      [sounding(r.samples), 2 * frames, 3000], [Math.abs(at(r.samples, frames + 10000)[0]) > 0, true]];
  }],
  ['an MP3 file loaded by URL tells its tags and bytes and plays once loaded; a missing one fails', 'load', 45, (r) => {
    const size = statSync(join(swf, '../melody.mp3')).size;
    const events = r.lines.filter((l) => !l.startsWith('length')).sort().join('|');
    const length = numbers(r.lines.find((l) => l.startsWith('length')) ?? 'length 0')[0];
    return [
      [events, `complete ${size} ${size}|id3 ${size} ${size}|id3 Melody Vantreo|ioError|open 0 0`.split('|').sort().join('|')],
      [length, 500, 100], [frequency(r.samples, 6000, 20000), 44100 * 10 / 512, 2],
      [sounding(r.samples) > 2 * length * 44.1 - 3000, true]];
  }],
];

let passed = 0, failed = 0;
for (const [what, name, frames, checks] of cases) {
  const r = run(name, frames);
  const problems = r.status === 0 ? [] : [`swf-run status ${r.status}: ${r.stderr.trim()}`];
  if (!problems.length) {
    checks(r).forEach(([got, want, tolerance], i) => {
      const ok = tolerance === undefined ? got === want : near(got, want, tolerance);
      if (!ok) problems.push(`check ${i + 1}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}${tolerance === undefined ? '' : ` ± ${tolerance}`}`);
    });
  }
  if (problems.length) {
    failed++;
    console.log(`FAIL ${what} (${name})\n  ${problems.join('\n  ')}\n  traced: ${r.lines.join(' | ')}`);
  } else {
    passed++;
    console.log(`ok ${what}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
