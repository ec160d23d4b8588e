// An own page that embeds a document of another origin, then tries to leave
// the private origin in every way a page can; what it saw is written through
// write_file for the window test to judge.
const params = new URLSearchParams(location.search);
const remote = params.get("remote");
const bridge = window.__VANTREO__;
const results = {};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function loadFrame(src) {
  const frame = document.createElement("iframe");
  frame.src = src;
  document.body.append(frame);
  return new Promise((resolve) => frame.addEventListener("load", () => resolve(frame), { once: true }));
}

async function frames() {
  const reported = new Promise((resolve) => {
    addEventListener("message", (event) => { if (event.origin === remote) resolve(event.data); });
  });
  await loadFrame(`${remote}/frame.html`);
  results.foreignFrame = await Promise.race([reported, sleep(10000).then(() => "no report")]);
  const own = await loadFrame("own-frame.html");
  results.ownFrameBridge = typeof own.contentWindow.__VANTREO__;
  results.remoteFetch = await fetch(`${remote}/data.txt`).then((r) => r.text(), (e) => `failed: ${e}`);
}

async function navigations() {
  const here = location.href;
  for (const [label, address] of [
    ["http", `${remote}/away.html`],
    ["file", "file:///etc/hostname"],
    ["custom", "vantreo-elsewhere://host/page"],
    ["javascript", "javascript:void(document.title='scripted')"],
  ]) {
    location.href = address;
    await sleep(1500);
    results[`after_${label}`] = location.href === here;
  }
  const form = document.createElement("form");
  form.action = `${remote}/form.html`;
  document.body.append(form);
  form.submit();
  await sleep(1500);
  results.after_form = location.href === here;
  // A new window needs a real click: the test clicks the link with the pointer.
  const link = document.createElement("a");
  link.href = `${remote}/brand.html`;
  link.target = "_blank";
  link.textContent = "brand";
  link.style.cssText = "position: fixed; left: 0; top: 0; width: 300px; height: 100px; display: block; z-index: 9";
  document.body.append(link);
  const clicked = new Promise((resolve) => link.addEventListener("click", resolve, { once: true }));
  await bridge.core.invoke("write_file", { path: params.get("ready"), dataBase64: "" });
  results.linkClicked = await Promise.race([clicked.then(() => true), sleep(20000).then(() => false)]);
  await sleep(1500);
  results.after_link = location.href === here;
}

async function main() {
  await frames();
  await navigations();
  const path = params.get("written");
  results.writeAfterwards = await bridge.core.invoke("write_file", { path, dataBase64: btoa("still works") })
    .then((value) => ({ value }), (error) => ({ error }));
  await bridge.core.invoke("write_file", { path: params.get("report"), dataBase64: btoa(JSON.stringify(results)) });
  await bridge.window.getCurrentWindow().close();
}

main();
