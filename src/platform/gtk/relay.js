// The host's isolated world: carries bridge requests of this document to the
// native handler, which exists only in this world, and hands back the replies.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.vantreo;
  document.addEventListener("vantreo:request", (event) => {
    if (typeof event.detail !== "string") return;
    let id = 0;
    try { id = JSON.parse(event.detail).id; } catch (_) { return; }
    const answer = (reply) => document.dispatchEvent(new CustomEvent("vantreo:reply", { detail: reply }));
    handler.postMessage(event.detail).then(answer, (error) =>
      answer(JSON.stringify({ id, ok: false, error: String(error && error.message || error) })));
  });
})();
