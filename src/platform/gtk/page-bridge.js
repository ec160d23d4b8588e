// The host bridge in the page's own world. It reaches the host only through
// DOM events answered by the relay script in the host's isolated world, so no
// message handler is visible to page scripts or to frames of other origins.
(() => {
  "use strict";
  const REQUEST = "vantreo:request";
  const REPLY = "vantreo:reply";
  const FILES = "vantreo:files";
  const SKIPPED_TYPE = "application/x-vantreo-skipped";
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

  // Raw bytes (a piece of a large file) do not go in the message, whose
  // texts the engine copies several times on the way: they are the body of a
  // request to the host's own address, the text arguments in its query.
  const post = window.fetch.bind(window);
  function invokeWithBytes(name, args, bytes) {
    if (!(bytes instanceof ArrayBuffer || ArrayBuffer.isView(bytes))) {
      return Promise.reject("host bridge refused: the bytes must be an ArrayBuffer or a typed array");
    }
    const query = new URLSearchParams(args === undefined ? {} : args).toString();
    const address = `/__host/${encodeURIComponent(String(name))}?${query}`;
    return post(address, { method: "POST", body: bytes, cache: "no-store" })
      .then((response) => response.json(), (error) => Promise.reject(String(error && error.message || error)))
      .then((reply) => (reply.ok ? reply.value : Promise.reject(reply.error)));
  }

  function invoke(name, args, bytes) {
    if (bytes !== undefined) return invokeWithBytes(name, args, bytes);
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
      files: Object.freeze({ onOpen: (handler) => onOpenFiles(handler) }),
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
  // whose file: addresses it keeps from the page (an empty list). The host
  // delivers them instead, and the files the program was started with, as a
  // files event: the page's file chooser, asked at once, is answered by the
  // host with those files, so they arrive as ordinary files read from disk
  // only when their bytes are needed. Files the host could not hand over are
  // listed as skipped, each with its reason. The engine's fileless drop of
  // the same files is held back; the element under it hears a dragleave so
  // that whatever it highlighted during the drag clears.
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
      event.target.dispatchEvent(new DragEvent("dragleave", {
        bubbles: true, cancelable: true, composed: true, clientX: event.clientX, clientY: event.clientY,
      }));
    }
  }, true);

  const chosenFiles = (count) => new Promise((resolve) => {
    if (count === 0) {
      resolve([]);
      return;
    }
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.addEventListener("change", () => resolve(Array.from(input.files)), { once: true });
    input.click();
  });

  // Opened files wait for the page's handler; every handler hears every
  // later open.
  const openHandlers = [];
  const heldOpens = [];
  const onOpenFiles = (handler) => {
    openHandlers.push(handler);
    for (const open of heldOpens.splice(0)) handler(open.files, open.skipped);
  };

  document.addEventListener(FILES, (event) => {
    if (typeof event.detail !== "string") return;
    const delivery = JSON.parse(event.detail);
    void chosenFiles(delivery.count).then((files) => {
      if (delivery.kind === "open") {
        if (openHandlers.length === 0) heldOpens.push({ files, skipped: delivery.skipped });
        for (const handler of openHandlers) handler(files, delivery.skipped);
        return;
      }
      const transfer = new DataTransfer();
      for (const file of files) transfer.items.add(file);
      transfer.setData(SKIPPED_TYPE, JSON.stringify(delivery.skipped));
      const target = document.elementFromPoint(delivery.x, delivery.y) || document.body || document.documentElement;
      target.dispatchEvent(new DragEvent("drop", {
        bubbles: true, cancelable: true, composed: true, clientX: delivery.x, clientY: delivery.y, dataTransfer: transfer,
      }));
    });
  });
})();
