// Writes the test sound: node make-tone.mjs OUT.wav — 4410 frames of level
// 10000, 16-bit mono at 44.1 kHz.
import { writeFileSync } from 'node:fs';

const frames = 4410;
const wav = Buffer.alloc(44 + frames * 2);
wav.write('RIFF', 0);
wav.writeUInt32LE(36 + frames * 2, 4);
wav.write('WAVEfmt ', 8);
wav.writeUInt32LE(16, 16);
wav.writeUInt16LE(1, 20);  // PCM
wav.writeUInt16LE(1, 22);  // mono
wav.writeUInt32LE(44100, 24);
wav.writeUInt32LE(88200, 28);
wav.writeUInt16LE(2, 32);
wav.writeUInt16LE(16, 34);
wav.write('data', 36);
wav.writeUInt32LE(frames * 2, 40);
for (let i = 0; i < frames; i++) wav.writeInt16LE(10000, 44 + 2 * i);
writeFileSync(process.argv[2], wav);
