// The boot script of a package page. It runs inside the page's first inline
// script, where `base` is the runtime folder ending in "/", and makes the
// runtime start the same way from a web server and from disk: over a server it
// downloads the compressed runtime once and answers both runtime addresses
// with it; from disk it answers the page's requests from the local bytes table
// (window.BRELVIN_BYTES, set by runtime/local-bytes.js).
//
// It is page text, not module code: it must run as written in any browser.
const script = String.raw`
function toviBytes(address) {
  var table = window.BRELVIN_BYTES || {};
  var path = String(address).split("?")[0].replace(/\\/g, "/");
  var decoded = path;
  try { decoded = decodeURIComponent(path); } catch (e) {}
  var keys = Object.keys(table);
  for (var i = 0; i < keys.length; i++) {
    var key = keys[i];
    if (toviEndsWith(path, key) || toviEndsWith(decoded, key)) return table[key];
  }
  return "";
}
function toviEndsWith(path, key) {
  return path.slice(-(key.length + 1)) === "/" + key || path.slice(-key.length) === key;
}
function toviDecode(text) {
  var slice = 1048576;
  var parts = [];
  var total = 0;
  for (var offset = 0; offset < text.length; offset += slice) {
    var binary = atob(text.slice(offset, offset + slice));
    var part = new Uint8Array(binary.length);
    for (var j = 0; j < binary.length; j++) part[j] = binary.charCodeAt(j);
    parts.push(part);
    total += part.length;
  }
  var bytes = new Uint8Array(total);
  var at = 0;
  for (var k = 0; k < parts.length; k++) { bytes.set(parts[k], at); at += parts[k].length; }
  return bytes;
}
function toviResponse(bytes, type) {
  return new Response(bytes, { status: 200, headers: { "Content-Type": type, "Content-Length": String(bytes.length) } });
}
function toviGunzip(bytes) {
  if (bytes.length < 2 || bytes[0] !== 31 || bytes[1] !== 139) return Promise.resolve(bytes);
  if (typeof DecompressionStream !== "function") {
    return Promise.reject(new Error("This browser cannot open the local player engine."));
  }
  var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
}
function toviAsWasm(bytes) {
  return toviGunzip(bytes).then(function (plain) { return toviResponse(plain, "application/wasm"); });
}
var fromDisk = location.protocol === "file:";
var pageFetch = window.fetch.bind(window);
// One download per window, shared by repeated boots and retries. The bytes go
// through toviGunzip, which looks at the gzip signature: a server that already
// decoded the file for the browser hands over the plain runtime.
function loadWasmBytes() {
  if (window.__BRELVIN_WASM_BYTES) return Promise.resolve(window.__BRELVIN_WASM_BYTES);
  if (window.__BRELVIN_WASM_LOAD) return window.__BRELVIN_WASM_LOAD;
  var load = pageFetch(base + "brelvin.wasm.gz", { cache: "force-cache" }).then(function (response) {
    if (!response.ok) throw new Error("missing runtime");
    return response.arrayBuffer();
  }).then(function (buffer) {
    return toviGunzip(new Uint8Array(buffer));
  }).then(function (bytes) {
    window.__BRELVIN_WASM_BYTES = bytes;
    return bytes;
  });
  window.__BRELVIN_WASM_LOAD = load;
  load.catch(function () {
    if (window.__BRELVIN_WASM_LOAD === load) window.__BRELVIN_WASM_LOAD = null;
  });
  return load;
}
if (fromDisk) document.write('<script src="' + base + 'local-bytes.js"></scr' + 'ipt>');
window.__BRELVIN_WHEN_WASM = fromDisk ? Promise.resolve() : loadWasmBytes();
window.__BRELVIN_WHEN_WASM.catch(function () {});
window.fetch = function (input, init) {
  var address = typeof input === "string" ? input
    : input && typeof input.href === "string" ? input.href
    : input && typeof input.url === "string" ? input.url : "";
  var path = address.split("?")[0];
  var method = (init && init.method) || (input && typeof input === "object" && input.method) || "GET";
  var head = String(method).toUpperCase() === "HEAD";
  var lower = path.toLowerCase();
  var wantsWasm = lower.slice(-12) === "brelvin.wasm";
  var wantsPacked = lower.slice(-15) === "brelvin.wasm.gz";
  var table = window.BRELVIN_BYTES || {};
  if (!fromDisk && (wantsWasm || wantsPacked)) {
    return loadWasmBytes().then(function (bytes) {
      return head ? new Response(null, { status: 200 }) : toviResponse(bytes.slice(), "application/wasm");
    });
  }
  if (head) {
    if (wantsWasm || wantsPacked || toviBytes(path) || table["brelvin.wasm.gz"]) {
      return Promise.resolve(new Response(null, { status: 200 }));
    }
    return pageFetch(input, init);
  }
  if (wantsWasm) {
    var packed = table["brelvin.wasm.gz"];
    if (!packed) return Promise.reject(new Error("missing runtime"));
    return toviAsWasm(toviDecode(packed));
  }
  var found = toviBytes(path);
  if (found) return Promise.resolve(toviResponse(toviDecode(found), "application/octet-stream"));
  return pageFetch(input, init);
};
// A made-up wasm response can make streaming compilation hang, so the runtime
// is always compiled from its bytes.
if (typeof WebAssembly.instantiateStreaming === "function") {
  WebAssembly.instantiateStreaming = function (source, imports) {
    return Promise.resolve(source).then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
  };
}
if (typeof WebAssembly.compileStreaming === "function") {
  WebAssembly.compileStreaming = function (source) {
    return Promise.resolve(source).then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) { return WebAssembly.compile(bytes); });
  };
}
document.write('<script src="' + base + 'engine.js"></scr' + 'ipt>');
`;

export function bootScript(): string {
  return script.trim();
}
