// Times write_file of one large file through the bridge (the base64 text is
// made before the clock starts, as the builder has it ready too).
const params = new URLSearchParams(location.search);
const bridge = window.__VANTREO__;
const size = Number(params.get("bytes"));
const bytes = new Uint8Array(size);
for (let offset = 0; offset < size; offset += 65536) crypto.getRandomValues(bytes.subarray(offset, offset + 65536));
const parts = [];
for (let offset = 0; offset < size; offset += 3 * 32768) {
  parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(offset, offset + 3 * 32768))));
}
const dataBase64 = parts.join("");
const runs = [];
for (let i = 0; i < Number(params.get("runs")); i += 1) {
  const start = performance.now();
  await bridge.core.invoke("write_file", { path: params.get("target"), dataBase64 });
  runs.push(performance.now() - start);
}
await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: btoa(JSON.stringify({ size, runs })) });
await bridge.window.getCurrentWindow().close();
