// The host bridge in the page's own world. It reaches the host only through
// DOM events answered by the relay script in the host's isolated world, so no
// message handler is visible to page scripts or to frames of other origins.
(() => {
  "use strict";
  const REQUEST = "vantreo:request";
  const REPLY = "vantreo:reply";
  const DROP = "vantreo:drop";
  const DRAG_REGION = "data-vantreo-drag-region";
  const pending = new Map();
  let nextId = 1;

  document.addEventListener(REPLY, (event) => {
    const reply = JSON.parse(event.detail);
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, name: String(name), args: args === undefined ? {} : args });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail }));
    });
  }

  const currentWindow = Object.freeze({
    label: "main",
    minimize: () => invoke("plugin:window|minimize", { label: "main" }),
    close: () => invoke("plugin:window|close", { label: "main" }),
  });

  Object.defineProperty(window, "__VANTREO__", {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      window: Object.freeze({ getCurrentWindow: () => currentWindow }),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  window.alert = (message) => {
    invoke("plugin:dialog|message", { message: String(message === undefined ? "" : message) }).catch(() => {});
  };
  window.confirm = (message) =>
    invoke("plugin:dialog|message", { message: String(message === undefined ? "" : message), buttons: "OkCancel" })
      .then((answer) => answer === "Ok", () => false);

  // Only a press on the marked element itself moves the window.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element) || !event.target.hasAttribute(DRAG_REGION)) return;
    event.preventDefault();
    const operation = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    invoke(operation, { label: "main" }).catch(() => {});
  });

  // Desktop drops arrive from the engine without files, as an address list
  // whose file: addresses it keeps from the page (an empty list); the host
  // serves the dropped files for this drop only and they are delivered as a
  // drop event of their own on the element under the pointer. The engine's
  // fileless drop of the same files is held back.
  const onlyFileAddresses = (transfer) => {
    const lines = transfer.getData("text/uri-list").split(/\r?\n/).filter((line) => line && !line.startsWith("#"));
    return lines.every((line) => line.startsWith("file:"));
  };
  window.addEventListener("drop", (event) => {
    const transfer = event.dataTransfer;
    if (!event.isTrusted || !transfer || transfer.files.length > 0) return;
    const types = Array.from(transfer.types);
    if (types.includes("Files") || (types.includes("text/uri-list") && onlyFileAddresses(transfer))) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  }, true);

  document.addEventListener(DROP, async (event) => {
    const drop = JSON.parse(event.detail);
    const files = await Promise.all(drop.files.map(async (entry) => {
      const blob = await (await fetch(entry.url)).blob();
      return new File([blob], entry.name, { type: blob.type, lastModified: entry.modified });
    }));
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    const target = document.elementFromPoint(drop.x, drop.y) || document.body || document.documentElement;
    target.dispatchEvent(new DragEvent("drop", {
      bubbles: true, cancelable: true, composed: true, clientX: drop.x, clientY: drop.y, dataTransfer: transfer,
    }));
  });
})();
