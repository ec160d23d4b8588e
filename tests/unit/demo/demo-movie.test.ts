// Checks the built demo movie and the demo page that embeds it: the SWF's
// header and tags, and, in its compiled script, every drawing call with the
// constants it passes, so a change to the picture cannot go unnoticed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Tag, readDoAbc, readSwf, readSymbolClass } from "./swf-reader";
import { readAbc, readMethodCode, type Abc, type AbcClass } from "./abc-reader";

const pagesDir = resolve(import.meta.dirname, "../../..", process.env.VANTREO_BUILD ?? "build", "pages");

function pageFile(key: string): Uint8Array {
  const path = join(pagesDir, key);
  if (!existsSync(path)) throw new Error(`${path} is missing: build the page tree first`);
  return new Uint8Array(readFileSync(path));
}

const movie = pageFile("media/demo.swf");
const swf = readSwf(movie);

function movieScript(): { abc: Abc; demo: AbcClass } {
  const blocks = swf.tags.filter((tag) => tag.code === Tag.DoABC);
  assert.equal(blocks.length, 1);
  const abc = readAbc(readDoAbc(blocks[0].body).abc);
  const demo = abc.classes.find((cls) => cls.name === "DemoMovie");
  assert.ok(demo, "the script defines DemoMovie");
  return { abc, demo };
}

const calls = (abc: Abc, method: number | undefined): string[] => {
  assert.notEqual(method, undefined);
  return readMethodCode(abc, method!).accesses
    .filter((a) => /^(callpropvoid|callproperty|constructprop|initproperty|setproperty)$/.test(a.op))
    .map((a) => `${a.name}(${a.args.map((v) => JSON.stringify(v) ?? "?").join(",")})`);
};

test("the movie is a compressed AS3 SWF of 800 x 450 at 30 fps with one frame", () => {
  const { header, tags } = swf;
  assert.equal(header.signature, "CWS");
  assert.ok(header.version >= 9, `version ${header.version}`);
  assert.equal(header.fileLength > movie.length, true, "the body is compressed");
  assert.deepEqual([header.width, header.height, header.frameRate, header.frameCount], [800, 450, 30, 1]);
  const attributes = tags.find((tag) => tag.code === Tag.FileAttributes);
  assert.ok(attributes && attributes.body[0] & 0x08, "FileAttributes marks ActionScript 3");
  assert.equal(tags.filter((tag) => tag.code === Tag.ShowFrame).length, 1);
  const symbols = tags.filter((tag) => tag.code === Tag.SymbolClass).map((tag) => readSymbolClass(tag.body));
  assert.equal(symbols.length, 1);
  assert.ok(symbols[0].get(0), "a document class is bound to the main timeline");
});

test("the ground, the line and the ball are drawn with the movie's colours and sizes", () => {
  const { abc, demo } = movieScript();
  assert.equal(demo.superName, "Sprite");
  assert.deepEqual(calls(abc, demo.methods.get("drawGround")), [
    `beginFill(${0xf41612})`, "drawRect(0,0,800,450)", "endFill()",
  ]);
  assert.deepEqual(calls(abc, demo.methods.get("drawLine")), [
    `lineStyle(4,${0x1c1d18})`, "moveTo(60,250)", "lineTo(740,250)",
  ]);
  assert.deepEqual(calls(abc, demo.methods.get("makeBall")), [
    "Sprite()",
    `beginFill(${0xe2a23b})`, "drawCircle(0,0,42)", "endFill()",
    `beginFill(${0xf41612})`, "drawCircle(-8,-8,10)", "endFill()",
    "x(100)", "y(250)",
  ]);
});

test("the caption is a non-selectable 680 x 80 field at (60, 48) in bold cream Arial 48", () => {
  const { abc, demo } = movieScript();
  assert.deepEqual(calls(abc, demo.methods.get("makeCaption")), [
    "TextField()", "x(60)", "y(48)", "width(680)", "height(80)", "selectable(false)",
    `TextFormat("Arial",48,${0xf3f0e4},true)`, "defaultTextFormat(?)", 'text("Brelvin SWF")',
  ]);
});

test("the constructor builds the picture and swings the ball on every frame", () => {
  const { abc, demo } = movieScript();
  const built = readMethodCode(abc, demo.constructorMethod).accesses.map((a) => `${a.op} ${a.name}`);
  const order = ["callpropvoid drawGround", "callpropvoid drawLine", "callproperty makeCaption",
    "callproperty makeBall", "getproperty ENTER_FRAME", "callpropvoid addEventListener"];
  assert.deepEqual(built.filter((line) => order.includes(line)), order);
  assert.equal(built.filter((line) => line === "callpropvoid addChild").length, 2);

  // x = 100 + (sin(n / 14) + 1) * 280, after n goes up by one.
  assert.deepEqual(readMethodCode(abc, demo.methods.get("swing")!).constants, [1, 100, 14, 1, 280]);
  assert.deepEqual(calls(abc, demo.methods.get("swing")), ["n(?)", "sin(?)", "x(?)"]);
});

test("the demo page embeds exactly the bytes of media/demo.swf", () => {
  const html = new TextDecoder().decode(pageFile("index.html"));
  const embedded = [...html.matchAll(/atob\("([A-Za-z0-9+/=]+)"\)/g)];
  assert.equal(embedded.length, 1);
  assert.deepEqual(new Uint8Array(Buffer.from(embedded[0][1], "base64")), movie);
});
