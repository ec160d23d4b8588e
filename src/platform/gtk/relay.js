// The host's isolated world: carries bridge requests of this document to the
// native handler, which exists only in this world, and hands back the replies.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.vantreo;
  document.addEventListener("vantreo:request", (event) => {
    if (typeof event.detail !== "string") return;
    let request;
    try { request = JSON.parse(event.detail); } catch (_) { return; }
    const id = request.id;
    const answer = (reply) => document.dispatchEvent(new CustomEvent("vantreo:reply", { detail: reply }));
    // Sent as an object: the host reads its strings directly, which for a
    // whole file in base64 is much faster than parsing JSON text natively.
    handler.postMessage(request).then(answer, (error) =>
      answer(JSON.stringify({ id, ok: false, error: String(error && error.message || error) })));
  });
})();
