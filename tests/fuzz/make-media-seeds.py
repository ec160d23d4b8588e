#!/usr/bin/env python3
"""Makes the sound and video fuzzers' seeds from short clips that ffmpeg
encodes into FLV: each seed is the tag's header byte (sound flags, or the
video codec id) followed by a few packets joined by the entries' 0xff 0x00
split mark.

    tests/fuzz/make-media-seeds.py SEEDS_FOLDER

writes SEEDS_FOLDER/<entry>/<clip> for the entries mp3, adpcm, pcm, h263,
screen and screen2.
"""
import os
import struct
import subprocess
import sys
import tempfile

SPLIT = b"\xff\x00"
# A seed small enough for quick mutation: at most this many packets, cut
# at this many bytes (a cut packet is a case of its own).
PACKETS = 6
LONGEST = 4096

SOUND_CLIPS = [
    # entry, name, ffmpeg output options
    ("mp3", "mono-11k", ["-c:a", "libmp3lame", "-ar", "11025", "-ac", "1", "-b:a", "16k"]),
    ("mp3", "stereo-22k", ["-c:a", "libmp3lame", "-ar", "22050", "-ac", "2", "-b:a", "48k"]),
    ("mp3", "stereo-44k-vbr", ["-c:a", "libmp3lame", "-ar", "44100", "-ac", "2", "-q:a", "6"]),
    ("mp3", "joint-44k-shine", ["-c:a", "libshine", "-ar", "44100", "-ac", "2", "-b:a", "64k"]),
    ("adpcm", "mono-22k", ["-c:a", "adpcm_swf", "-ar", "22050", "-ac", "1"]),
    ("adpcm", "stereo-44k", ["-c:a", "adpcm_swf", "-ar", "44100", "-ac", "2"]),
    ("adpcm", "mono-11k", ["-c:a", "adpcm_swf", "-ar", "11025", "-ac", "1"]),
    ("pcm", "stereo-16bit-44k", ["-c:a", "pcm_s16le", "-ar", "44100", "-ac", "2"]),
    ("pcm", "mono-8bit-11k", ["-c:a", "pcm_u8", "-ar", "11025", "-ac", "1"]),
]
VIDEO_CLIPS = [
    # entry, name, lavfi source, ffmpeg output options
    ("h263", "testsrc-64x48", "testsrc=size=64x48", ["-c:v", "flv", "-g", "3", "-b:v", "64k"]),
    ("h263", "mandelbrot-96x64-intra", "mandelbrot=size=96x64", ["-c:v", "flv", "-g", "1", "-q:v", "12"]),
    ("screen", "testsrc-64x48", "testsrc=size=64x48", ["-c:v", "flashsv"]),
    ("screen", "testsrc-40x30", "testsrc=size=40x30", ["-c:v", "flashsv"]),
    ("screen2", "testsrc-64x48", "testsrc=size=64x48", ["-c:v", "flashsv2"]),
]


def flv_tags(data):
    """(kind, payload) of every tag after the header."""
    pos = struct.unpack(">I", data[5:9])[0] + 4
    while pos + 11 <= len(data):
        kind = data[pos]
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        yield kind, data[pos + 11:pos + 11 + size]
        pos += 11 + size + 4


def encode(source, options):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "clip.flv")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-t", "0.6", *options, out], check=True)
        with open(out, "rb") as f:
            return f.read()


def write(folder, entry, name, head, packets):
    os.makedirs(os.path.join(folder, entry), exist_ok=True)
    with open(os.path.join(folder, entry, name), "wb") as f:
        f.write((bytes([head]) + SPLIT.join(packets[:PACKETS]))[:LONGEST])


def main():
    folder = sys.argv[1]
    for entry, name, options in SOUND_CLIPS:
        flv = encode("sine=frequency=440", [*options, "-vn"])
        audio = [p for kind, p in flv_tags(flv) if kind == 8 and p]
        write(folder, entry, name, audio[0][0], [p[1:] for p in audio])
    for entry, name, source, options in VIDEO_CLIPS:
        flv = encode(source + ":rate=10", [*options, "-an"])
        video = [p for kind, p in flv_tags(flv) if kind == 9 and p]
        write(folder, entry, name, video[0][0] & 0x0F, [p[1:] for p in video])


if __name__ == "__main__":
    main()
