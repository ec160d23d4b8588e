// The window tests' probe in a real page: it runs the expressions the test
// appends to the JSON list in PROBE/ask (the page address's "probe" value)
// and writes each one's outcome to PROBE/answer-N, counting from 1. It also
// keeps every text the page's status line shows in window.__statusSeen.
(() => {
  "use strict";
  const folder = new URLSearchParams(location.search).get("probe");
  if (!folder) return;
  const invoke = (name, args) => window.__VANTREO__.core.invoke(name, args);
  const base64 = (text) => btoa(unescape(encodeURIComponent(text)));
  let answered = 0;
  async function poll() {
    try {
      const asks = JSON.parse(await invoke("read_text_file", { path: `${folder}/ask` }));
      while (answered < asks.length) {
        const expression = asks[answered];
        answered += 1;
        let outcome;
        try {
          outcome = { value: await (0, eval)(expression) };
        } catch (error) {
          outcome = { error: String(error && error.stack || error) };
        }
        await invoke("write_file", { path: `${folder}/answer-${answered}`, dataBase64: base64(JSON.stringify(outcome)) });
      }
    } catch {
      // nothing asked yet
    }
    setTimeout(poll, 100);
  }
  const recordStatus = () => {
    const line = document.getElementById("status-text");
    window.__statusSeen = [];
    if (!line) return;
    new MutationObserver(() => window.__statusSeen.push(line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  };
  // The bridge's relay may not listen yet while the document starts.
  document.addEventListener("DOMContentLoaded", () => {
    recordStatus();
    poll();
  });
})();
