import { test } from "node:test";
import assert from "node:assert/strict";
import { SwfEndMonitor, type PlaybackStatus } from "../../../web/player/engines/swf-end-monitor";

// A monitor on a hand-driven clock: each step moves time by 50 ms and ticks.
function harness(options: { frames?: number; rate?: number; loops?: boolean; status?: () => PlaybackStatus | null }) {
  let clock = 0;
  let hostPlaying = true;
  let fired = 0;
  let tick: () => void = () => undefined;
  const monitor = new SwfEndMonitor({
    readStatus: options.status ?? (() => ({ state: "playing", playerPlaying: true, currentFrame: 1, totalFrames: options.frames ?? 0 })),
    readMetadata: () => (options.frames ? { numFrames: options.frames, frameRate: options.rate } : null),
    complete: () => { fired += 1; },
    allowItemLoop: () => options.loops === true,
    isHostPlaying: () => hostPlaying,
    now: () => clock,
    schedule: (t) => { tick = t; return () => { tick = () => undefined; }; },
  });
  monitor.start();
  return {
    monitor,
    run(ms: number) {
      for (let left = ms; left > 0; left -= 50) {
        clock += 50;
        tick();
      }
    },
    host(playing: boolean) { hostPlaying = playing; },
    get fired() { return fired; },
  };
}

test("a 240-frame timeline at 24 fps ends after 10.12 s of counted play, pauses not counted", () => {
  const h = harness({ frames: 240, rate: 24 });
  h.run(5000);
  h.host(false);
  h.run(30000);
  h.host(true);
  h.run(5000);
  assert.equal(h.fired, 0, "10 s of play is not yet the budget, and the pause did not count");
  h.run(300);
  assert.equal(h.fired, 1);
  h.run(5000);
  assert.equal(h.fired, 1, "fires once per start");
});

test("an item that loops by itself never ends on time", () => {
  const h = harness({ frames: 240, rate: 24, loops: true });
  h.run(60000);
  assert.equal(h.fired, 0);
});

test("stopping on the last frame as completed on two ticks in a row ends even a looping item", () => {
  let frame = 1;
  let state = "playing";
  const h = harness({ loops: true, status: () => ({ state, currentFrame: frame, totalFrames: 10, rootPlaying: state === "playing" }) });
  for (; frame < 10; frame++) h.run(50);
  state = "completed";
  h.run(50);
  assert.equal(h.fired, 0, "one completed tick is not enough");
  h.run(50);
  assert.equal(h.fired, 1);
});

test("a timeline wrapping from its end to frame 1", async (t) => {
  for (const loops of [false, true]) {
    await t.test(loops ? "repeat-one: not an end" : "no loop: the end", () => {
      let frame = 1;
      const h = harness({ loops, status: () => ({ state: "playing", playerPlaying: true, currentFrame: frame, totalFrames: 30, rootPlaying: true }) });
      for (; frame <= 30; frame++) h.run(50);
      frame = 1;
      h.run(50);
      assert.equal(h.fired, loops ? 0 : 1);
    });
  }
});

test("a jump back of 40% of the timeline counts as a wrap; a small one does not", () => {
  let frame = 1;
  const h = harness({ status: () => ({ state: "playing", playerPlaying: true, currentFrame: frame, totalFrames: 100, rootPlaying: true }) });
  for (; frame <= 20; frame++) h.run(50);
  frame = 19;
  h.run(50);
  assert.equal(h.fired, 0, "a frame back is a script jump, not the end");
  for (frame = 20; frame <= 60; frame++) h.run(50);
  frame = 2;
  h.run(50);
  assert.equal(h.fired, 1);
});

test("reset counts from zero again", () => {
  const h = harness({ frames: 24, rate: 24 });
  h.run(800);
  h.monitor.reset();
  h.run(800);
  assert.equal(h.fired, 0);
  h.run(400);
  assert.equal(h.fired, 1);
});
