// Reads one large text file through the bridge, reports its length, then
// keeps the window open for `hold` ms so that the host's memory after the
// read can be sampled.
const params = new URLSearchParams(location.search);
const bridge = window.__VANTREO__;
// Only the length is kept, so the page holds no copy of the text afterwards.
const { length } = await bridge.core.invoke("read_text_file", { path: params.get("source") });
await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: btoa(JSON.stringify({ length })) });
await new Promise((resolve) => setTimeout(resolve, Number(params.get("hold"))));
await bridge.window.getCurrentWindow().close();
