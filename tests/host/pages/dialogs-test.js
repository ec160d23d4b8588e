// Opens the native dialogs one after another, as the builder calls them; the
// window test answers each with the keyboard and compares the results.
const params = new URLSearchParams(location.search);
const bridge = window.__VANTREO__;
const folder = params.get("folder");
const results = [];
const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const json = [{ name: "JSON", extensions: ["json"] }];

results.push(await outcome(window.confirm("Replace the list?")));
results.push(await outcome(window.confirm("Replace the list?")));
results.push(await outcome(bridge.core.invoke("plugin:dialog|open",
  { options: { multiple: false, defaultPath: folder, filters: json } })));
results.push(await outcome(bridge.core.invoke("plugin:dialog|open", { options: { directory: true, defaultPath: folder } })));
results.push(await outcome(bridge.core.invoke("plugin:dialog|save",
  { options: { defaultPath: `${folder}/player-config.json`, filters: json } })));
results.push(await outcome(bridge.core.invoke("plugin:dialog|open", { options: { multiple: true, defaultPath: folder } })));
await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: btoa(JSON.stringify(results)) });
await bridge.window.getCurrentWindow().close();
