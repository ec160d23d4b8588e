// The bridge answers only the program's own pages, and the window never
// leaves the private origin: links to the web go to the browser opener.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  binDir, findWindow, pagesDir, readIfThere, readJson, startHost, startXvfb, stopAll, temporaryHome, waitFor, x,
} from "./x11.mjs";

let xvfb;
before(async () => { xvfb = await startXvfb(); });
after(async () => { await stopAll(); await xvfb.stop(); });

// The foreign frame tries every way it has of reaching the host.
const frameScript = (forged) => `
const out = {
  bridge: typeof window.__VANTREO__,
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantreo),
};
const forgedRequest = (id) => JSON.stringify({ id, name: "write_file", args: { path: ${JSON.stringify(forged)}, dataBase64: "aGk=" } });
(async () => {
  if (out.handler !== "undefined") {
    out.direct = await window.webkit.messageHandlers.vantreo.postMessage(forgedRequest(1)).then(
      (reply) => "answered: " + reply, (error) => "rejected: " + error);
  }
  document.addEventListener("vantreo:reply", (event) => { out.relayReply = event.detail; });
  document.dispatchEvent(new CustomEvent("vantreo:request", { detail: forgedRequest(2) }));
  try { out.parentBridge = typeof parent.__VANTREO__; } catch (error) { out.parentBridge = "blocked"; }
  await new Promise((resolve) => setTimeout(resolve, 1000));
  parent.postMessage(out, "*");
})();`;

test("other origins get no bridge and the window never leaves the private origin", async () => {
  const { home, remove } = temporaryHome();
  const requests = [];
  const forged = join(home, "forged.txt");
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.setHeader("Access-Control-Allow-Origin", "*");
    if (request.url === "/frame.html") {
      response.setHeader("Content-Type", "text/html");
      response.end(`<!doctype html><title>foreign</title><script>${frameScript(forged)}</script>`);
    } else {
      response.setHeader("Content-Type", "text/plain");
      response.end("remote text");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const remote = `http://127.0.0.1:${server.address().port}`;
  try {
    const report = join(home, "report.json");
    const written = join(home, "afterwards.txt");
    const openerLog = join(home, "opener.log");
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/origin.html?remote=${remote}&report=${report}&written=${written}&ready=${join(home, "ready")}`,
       "--opener-log", openerLog],
      { home, display: xvfb.display });
    const id = await findWindow(xvfb.display, "Vantreo", host.child.pid);
    await waitFor("the brand link", () => readIfThere(join(home, "ready")) !== undefined, 60000);
    const position = x(xvfb.display, "xwininfo", ["-id", id]);
    const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(position)[1]);
    const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(position)[1]);
    x(xvfb.display, "xdotool", ["mousemove", String(left + 50), String(top + 30), "click", "1"]);
    assert.equal((await host.exited).code, 0, host.output());
    const r = readJson(report);

    assert.deepEqual(r.foreignFrame, { bridge: "undefined", handler: "undefined", parentBridge: "blocked" });
    assert.equal(existsSync(forged), false, "nothing the foreign frame sent was carried out");
    assert.equal(r.ownFrameBridge, "object", "frames of the own origin keep the bridge");
    assert.equal(r.remoteFetch, "remote text", "fetches from the web still work");
    assert.equal(r.linkClicked, true);
    for (const label of ["http", "file", "custom", "javascript", "form", "link"]) assert.equal(r[`after_${label}`], true, label);
    assert.deepEqual(r.writeAfterwards, { value: null });
    assert.equal(readFileSync(written, "utf8"), "still works");
    assert.deepEqual(readFileSync(openerLog, "utf8").trim().split("\n"),
      [`${remote}/away.html`, `${remote}/form.html?`, `${remote}/brand.html`],
      "web addresses go to the browser, other schemes nowhere");
    assert.ok(requests.includes("/frame.html"));
    assert.ok(!requests.some((url) => url.startsWith("/form.html") || url.startsWith("/brand.html")),
      "followed links and forms are stopped before they are requested");
  } finally {
    server.close();
    remove();
  }
});
