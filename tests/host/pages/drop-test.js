// Reports every delivered drop as page code sees it: its files (the text of
// the small ones; large ones only by size, so nothing forces a read), the
// files the host passed over, and what the element heard of the engine's own
// drop. Files the program was started with are reported as opens.
const params = new URLSearchParams(location.search);
const bridge = window.__VANTREO__;
const b64 = (text) => btoa(unescape(encodeURIComponent(text)));
const zone = document.getElementById("drop-zone");
const heard = [];
const reports = [];

const describe = (files) => Promise.all(files.map(async (file) => ({
  name: file.name, size: file.size, text: file.size < 65536 ? await file.text() : undefined,
})));
const save = () => bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: b64(JSON.stringify(reports)) });

for (const type of ["dragleave", "drop"]) {
  zone.addEventListener(type, (event) => heard.push(`${type}${event.isTrusted ? "" : " (delivered)"}`));
}
zone.addEventListener("dragover", (event) => event.preventDefault());
zone.addEventListener("drop", async (event) => {
  event.preventDefault();
  if (event.isTrusted) return;
  const transfer = event.dataTransfer;
  reports.push({
    kind: "drop",
    target: event.target.id,
    heard: [...heard],
    files: await describe(Array.from(transfer.files)),
    skipped: JSON.parse(transfer.getData("application/x-vantreo-skipped") || "[]"),
  });
  await save();
});

bridge.files.onOpen(async (files, skipped) => {
  reports.push({ kind: "open", files: await describe(files), skipped });
  await save();
});

bridge.core.invoke("write_file", { path: params.get("ready"), dataBase64: "" });
