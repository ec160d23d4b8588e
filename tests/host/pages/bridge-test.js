// Exercises the host bridge from a page of the private origin and writes what
// it saw (values and error texts, unjudged) through write_file; the window
// test compares them with what the host must answer.
const params = new URLSearchParams(location.search);
const work = params.get("work");
const bridge = window.__VANTREO__;
const results = {};

// A step that never settles is recorded as such, so the report still arrives.
async function record(label, promise) {
  const stuck = new Promise((_, reject) => setTimeout(() => reject(`${label} did not settle in 20 s`), 20000));
  try {
    results[label] = { value: await Promise.race([promise, stuck]) };
  } catch (error) {
    results[label] = { error: error instanceof Error ? `Error: ${error.message}` : error };
  }
}
const call = (label, name, args) => record(label, bridge.core.invoke(name, args));
const b64 = (text) => btoa(text);

async function commands() {
  await call("readMissing", "read_text_file", { path: `${work}/missing.txt` });
  await call("readBadUtf8", "read_text_file", { path: `${work}/bad.txt` });
  await call("writeTrimmed", "write_file", { path: `${work}/deep/er/two.txt`, dataBase64: ` ${b64("hi")} \n` });
  await call("readBack", "read_text_file", { path: `${work}/deep/er/two.txt` });
  await call("writeLong", "write_file", { path: `${work}/over.txt`, dataBase64: b64("a much longer text") });
  await call("writeShort", "write_file", { path: `${work}/over.txt`, dataBase64: b64("ab") });
  await call("writeEmpty", "write_file", { path: `${work}/empty.bin`, dataBase64: "" });
  await call("writeBadSymbol", "write_file", { path: `${work}/never.txt`, dataBase64: "aGk*" });
  await call("writeMissingKey", "write_file", { path: `${work}/never.txt` });
  await call("readWrongType", "read_text_file", { path: 5 });
  const runtime = new Uint8Array(3000).map((_, i) => (i * 7) % 251);
  await call("writeRuntime", "write_file", {
    path: `${work}/runtime.wasm`, dataBase64: btoa(String.fromCharCode(...runtime)) });
  await call("compress", "compress_runtime", { path: `${work}/runtime.wasm` });
  await call("compressMissing", "compress_runtime", { path: `${work}/nothing.wasm` });
  await call("openFolderFile", "open_folder", { path: `${work}/over.txt` });
  await call("openFolder", "open_folder", { path: work });
  await call("openWebsite", "open_website", {});
  await call("outputDir1", "default_output_dir", {});
  await call("outputDir2", "default_output_dir", {});
  await call("configPath", "default_config_path", {});
  await call("pending1", "take_pending_ui_locale", {});
  await call("pending2", "take_pending_ui_locale", {});
  await call("preferred", "get_preferred_locale", {});
  await call("acl", "plugin:window|set_title", { title: "x" });
  await call("missing", "no_such_command", {});
  await call("version", "plugin:app|version", {});
  await call("invokeWithoutArgs", "default_config_path");
  // Texts the engine would cut short, and files that are no text files.
  await call("nulInPath", "write_file", { path: `${work}/nuldir\u0000/deeper/x.txt`, dataBase64: b64("hi") });
  await call("surrogateInPath", "write_file", { path: `${work}/lone\ud800.txt`, dataBase64: b64("hi") });
  await call("nulInBase64", "write_file", { path: `${work}/never.txt`, dataBase64: "aGk=\u0000junk" });
  await call("nulInName", "read_text_file\u0000", { path: `${work}/over.txt` });
  await call("nulInKey", "read_text_file", { "path\u0000x": `${work}/over.txt` });
  // Texts longer than the host takes over in one piece (8 Mi units): a pair
  // across the first piece's end stays whole, a lone half is still found.
  const longName = "x".repeat(8 * 1024 * 1024 - 1);
  await call("longPairAtPieceEnd", "write_file", { path: `${longName}\u{1F600}y`, dataBase64: b64("hi") });
  await call("longLoneSurrogate", "write_file", { path: `${longName}yy\ud800`, dataBase64: b64("hi") });
  await record("readLarge", bridge.core.invoke("read_text_file", { path: `${work}/large.txt` })
    .then((text) => ({ length: text.length, pairs: text.split("\u{1F600}").length - 1, tail: text.slice(-3) })));
  await call("readDevice", "read_text_file", { path: "/dev/zero" });
  await call("readPipe", "read_text_file", { path: `${work}/pipe` });
  // Pieces of an open write go as raw bytes beside their handle.
  const handle = await bridge.core.invoke("write_file_open", { path: `${work}/pieces.bin` });
  results.handleLength = { value: handle.length };
  await record("appendBytes", bridge.core.invoke("write_file_append", { handle }, new Uint8Array([0, 1, 255])));
  await record("appendBuffer", bridge.core.invoke("write_file_append", { handle }, new Uint8Array([13, 10, 0]).buffer));
  await call("appendWithoutBytes", "write_file_append", { handle });
  await record("appendText", bridge.core.invoke("write_file_append", { handle }, "not bytes"));
  await call("commitPieces", "write_file_commit", { handle });
  await record("appendUnknownHandle", bridge.core.invoke("write_file_append", { handle: "0123" }, new Uint8Array(1)));
  await record("bytesForWriteFile", bridge.core.invoke("write_file", { path: `${work}/never.txt`, dataBase64: "" },
    new Uint8Array(1)));
  // The engine fails reading a blob body; the host refuses this one (no
  // open write has that handle) without reading it, and lives on.
  await record("blobBodyRefused", fetch("/__host/write_file_append?handle=0123", { method: "POST", body: new Blob(["x"]) })
    .then((response) => response.json()));
  // Overlapping file commands: every reply must reach its own promise.
  const names = Array.from({ length: 40 }, (_, i) => `${work}/many/${i}.txt`);
  await Promise.all(names.map((path, i) => bridge.core.invoke("write_file", { path, dataBase64: b64(`file ${i}`) })));
  results.overlapping = { value: await Promise.all(names.map((path) => bridge.core.invoke("read_text_file", { path }))) };
}

// A fifth of a second of 8 kHz 16-bit mono silence.
function silentWav() {
  const samples = 1600;
  const view = new DataView(new ArrayBuffer(44 + samples * 2));
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, "RIFF"); view.setUint32(4, 36 + samples * 2, true); text(8, "WAVEfmt ");
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 8000, true); view.setUint32(28, 16000, true); view.setUint16(32, 2, true);
  view.setUint16(34, 16, true); text(36, "data"); view.setUint32(40, samples * 2, true);
  return new Blob([view.buffer], { type: "audio/wav" });
}

async function webFeatures() {
  await record("fetchJson", fetch("data.json").then((r) => r.json()));
  await record("fetchBytes", fetch("data.json").then((r) => r.arrayBuffer()).then((b) => b.byteLength));
  await record("fetchHead", fetch("data.json", { method: "HEAD" }).then((r) => r.status));
  await record("moduleImport", import("./module.js").then((m) => m.answer));
  const fromWorker = (worker) => new Promise((resolve, reject) => {
    worker.onmessage = (event) => resolve(event.data);
    worker.onerror = () => reject("worker failed");
  });
  await record("classicWorker", fromWorker(new Worker("worker.js")));
  await record("moduleWorker", fromWorker(new Worker("module-worker.js", { type: "module" })));
  await record("streamingWasm", WebAssembly.instantiateStreaming(fetch("add.wasm"))
    .then(({ instance }) => instance.exports.add(2, 3)));
  // The runtime module needs 128-bit SIMD (i32x4 splats added, lane 1 read).
  const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127, 3, 2, 1, 0, 7, 5, 1, 1, 102, 0, 0,
    10, 18, 1, 16, 0, 65, 2, 253, 17, 65, 3, 253, 17, 253, 174, 1, 253, 27, 1, 11]);
  await record("simdWasm", WebAssembly.instantiate(simd).then(({ instance }) => instance.exports.f()));
  await record("secureContext", Promise.resolve(window.isSecureContext));
  // In the document: an element nothing refers to may be collected before
  // it starts, and its play() promise then never settles.
  const audio = document.body.appendChild(new Audio(URL.createObjectURL(silentWav())));
  await record("autoplayWithoutGesture", audio.play().then(() => "played"));
  await record("origin", Promise.resolve(location.origin));
}

async function languages() {
  await call("pending", "take_pending_ui_locale", {});
  await call("preferred", "get_preferred_locale", {});
}

function storage() {
  const key = "vantreo-test-token";
  results.storedBefore = { value: localStorage.getItem(key) };
  if (params.get("token")) localStorage.setItem(key, params.get("token"));
}

function replacedDialogs() {
  results.alertReturns = { value: String(window.alert("from the bridge test")) };
  results.confirmIsPromise = { value: typeof window.confirm("really?").then === "function" };
}

async function main() {
  results.bridgeType = { value: typeof bridge };
  storage();
  if (params.get("phase") === "languages") {
    await languages();
  } else if (params.get("phase") !== "storage") {
    await commands();
    await webFeatures();
    replacedDialogs();
  }
  await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: b64(JSON.stringify(results)) });
  // Two close requests at once end the program once.
  await Promise.all([bridge.window.getCurrentWindow().close(), bridge.window.getCurrentWindow().close()]);
}

main();
