// Reports every drop that carries files, as page code sees it.
const params = new URLSearchParams(location.search);
const bridge = window.__VANTREO__;
const b64 = (text) => btoa(unescape(encodeURIComponent(text)));
const zone = document.getElementById("drop-zone");
let trustedSeen = false;
const drops = [];

zone.addEventListener("dragover", (event) => event.preventDefault());
zone.addEventListener("drop", async (event) => {
  event.preventDefault();
  if (event.isTrusted) trustedSeen = true;
  const files = Array.from(event.dataTransfer.files);
  if (files.length === 0) return;
  drops.push({
    target: event.target.id,
    untrustedOnly: !trustedSeen,
    files: await Promise.all(files.map(async (file) => ({ name: file.name, size: file.size, text: await file.text() }))),
    // Nothing but the latest drop's own files is served from the drop folder.
    guessedDropFile: await fetch("/.vantreo-drop/guessed-token/0").then((r) => `served ${r.status}`, () => "refused"),
  });
  await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: b64(JSON.stringify(drops)) });
});

bridge.core.invoke("write_file", { path: params.get("ready"), dataBase64: "" });
