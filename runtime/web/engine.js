// The Flash emulation runtime's page glue: the page object BrelvinPlayer, the
// "brelvin-player" element and its control object, over brelvin.wasm. One
// compiled module per page, one module instance (and memory) per element, so
// removing an element frees everything its movie held.
(function () {
  'use strict';

  var page = window;
  var api = (page.BrelvinPlayer = page.BrelvinPlayer || {});
  if (typeof api.newest === 'function' && api.__brelvinEngine) return;
  api.config = api.config || {};

  var LOAD_PREFIX = 'Failed to begin SWF load: ';

  // The folder this script came from, for when the page names none.
  var scriptFolder = (function () {
    var s = document.currentScript;
    var src = s && s.src ? s.src : page.location.href;
    return src.slice(0, src.lastIndexOf('/') + 1);
  })();

  function publicPath() {
    var p = api.config.publicPath || scriptFolder;
    return p.charAt(p.length - 1) === '/' ? p : p + '/';
  }

  // --- the page's options as the module takes them ---
  var SCALE_MODES = ['showall', 'noscale', 'exactfit', 'noborder'];
  var NETWORKING = ['all', 'internal', 'none'];

  // An option's value among names (compared without case); absent gives the
  // default, an unknown value the most careful one.
  function choice(options, key, names, fallback, careful) {
    var v = options[key];
    if (v === undefined || v === null) return fallback;
    var at = names.indexOf(String(v).toLowerCase());
    if (at >= 0) return at;
    console.warn('[brelvin] unknown ' + key + ' "' + v + '"');
    return careful;
  }

  function openUrlMode(options) {
    return ['allow', 'confirm', 'deny'][choice(options, 'openUrlMode', ['allow', 'confirm', 'deny'], 2, 2)];
  }

  // Script access: true or "always"; "sameDomain" when the movie comes from
  // the page's own origin (or from bytes the page handed over).
  function scriptAccess(options) {
    var v = options.allowScriptAccess;
    if (v === true || v === 'always') return true;
    if (v !== 'sameDomain') return false;
    if (!options.url) return true;
    try {
      return new URL(options.url, document.baseURI).origin === page.location.origin;
    } catch (err) {
      return false;
    }
  }

  // "on", "off" or "fullscreen" (only while the element is shown full screen).
  function letterboxed(options, element) {
    var v = options.letterbox;
    if (v === true || v === 'on') return true;
    if (v === false || v === 'off') return false;
    var full = document.fullscreenElement;
    return !!full && (full === element || full.contains(element));
  }

  // --- the module ---
  var modulePromise = null;

  function compileModule() {
    if (modulePromise) return modulePromise;
    var url = publicPath() + 'brelvin.wasm';
    modulePromise = fetch(url).then(function (response) {
      if (!response.ok) throw new Error('brelvin.wasm could not be fetched (' + response.status + ')');
      var type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
      if (type === 'application/wasm' && WebAssembly.compileStreaming) return WebAssembly.compileStreaming(response);
      console.warn('brelvin.wasm is served as "' + type + '", not "application/wasm"; compiling without streaming.');
      return response.arrayBuffer().then(function (bytes) {
        return WebAssembly.compile(bytes);
      });
    });
    modulePromise.catch(function () {
      modulePromise = null;
    });
    return modulePromise;
  }

  // --- values crossing to and from the movie (ExternalInterface) ---
  var utf8 = new TextEncoder();
  var utf8Decoder = new TextDecoder();

  function encodeValues(values) {
    var parts = [];
    var size = 0;
    values.forEach(function (v) {
      var b;
      if (v === undefined) b = new Uint8Array([0]);
      else if (v === null) b = new Uint8Array([1]);
      else if (typeof v === 'boolean') b = new Uint8Array([2, v ? 1 : 0]);
      else if (typeof v === 'number') {
        b = new Uint8Array(9);
        b[0] = 3;
        new DataView(b.buffer).setFloat64(1, v, true);
      } else {
        var s = utf8.encode(String(v));
        b = new Uint8Array(5 + s.length);
        b[0] = 4;
        new DataView(b.buffer).setUint32(1, s.length, true);
        b.set(s, 5);
      }
      parts.push(b);
      size += b.length;
    });
    var out = new Uint8Array(size);
    var at = 0;
    parts.forEach(function (b) {
      out.set(b, at);
      at += b.length;
    });
    return out;
  }

  function decodeValues(bytes) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var out = [];
    var p = 0;
    while (p < bytes.length) {
      var kind = bytes[p++];
      if (kind === 0) out.push(undefined);
      else if (kind === 1) out.push(null);
      else if (kind === 2) out.push(bytes[p++] !== 0);
      else if (kind === 3) {
        out.push(view.getFloat64(p, true));
        p += 8;
      } else if (kind === 4) {
        var n = view.getUint32(p, true);
        out.push(utf8Decoder.decode(bytes.subarray(p + 4, p + 4 + n)));
        p += 4 + n;
      } else break;
    }
    return out;
  }

  // --- one running movie in one module instance ---
  function Movie(module, bytes, options, element) {
    var self = this;
    this.element = element;
    this.options = options;
    var wasiErrno = { ENOSYS: 52, ESPIPE: 70, BADF: 8 };
    var imports = {
      brelvin: {
        page_call: function (handle, namePtr, nameLen, argsPtr, argsLen) {
          return self.pageCall(namePtr, nameLen, argsPtr, argsLen);
        },
      },
      // The few system calls the C library may make: output goes to the console.
      wasi_snapshot_preview1: new Proxy(
        {
          fd_write: function (fd, iovs, count, written) {
            var mem = new DataView(self.exports.memory.buffer);
            var text = '';
            var total = 0;
            for (var i = 0; i < count; i++) {
              var ptr = mem.getUint32(iovs + i * 8, true);
              var len = mem.getUint32(iovs + i * 8 + 4, true);
              text += utf8Decoder.decode(new Uint8Array(self.exports.memory.buffer, ptr, len));
              total += len;
            }
            mem.setUint32(written, total, true);
            if (text.trim()) (fd === 2 ? console.warn : console.log)('[brelvin] ' + text.replace(/\n$/, ''));
            return 0;
          },
          fd_close: function () {
            return 0;
          },
          fd_seek: function () {
            return wasiErrno.ESPIPE;
          },
          proc_exit: function (code) {
            throw new Error('brelvin.wasm exited with status ' + code);
          },
          clock_time_get: function (id, precision, out) {
            var ns = BigInt(Math.round((id === 0 ? Date.now() : performance.now()) * 1e6));
            new DataView(self.exports.memory.buffer).setBigUint64(out, ns, true);
            return 0;
          },
          random_get: function (ptr, len) {
            crypto.getRandomValues(new Uint8Array(self.exports.memory.buffer, ptr, len));
            return 0;
          },
        },
        {
          get: function (target, name) {
            return name in target ? target[name] : function () {
              return wasiErrno.ENOSYS;
            };
          },
        }
      ),
    };
    this.instance = new WebAssembly.Instance(module, imports);
    this.exports = this.instance.exports;
    if (this.exports._initialize) this.exports._initialize();
    this.scratch = this.exports.brelvin_alloc(64);
    this.bytes = bytes;
    this.handle = 0;
  }

  Movie.prototype.mem = function () {
    return new Uint8Array(this.exports.memory.buffer);
  };

  Movie.prototype.cString = function (ptr) {
    var m = this.mem();
    var end = ptr;
    while (m[end]) end++;
    return utf8Decoder.decode(m.subarray(ptr, end));
  };

  Movie.prototype.start = function () {
    var e = this.exports;
    var bytes = this.bytes;
    var ptr = e.brelvin_alloc(bytes.length);
    this.mem().set(bytes, ptr);
    var params = [];
    var p = this.options.parameters || {};
    Object.keys(p).forEach(function (k) {
      params.push(k + '=' + String(p[k]));
    });
    var paramBytes = utf8.encode(params.join('\0'));
    var paramPtr = e.brelvin_alloc(paramBytes.length);
    this.mem().set(paramBytes, paramPtr);
    var o = this.options;
    var flags =
      (scriptAccess(o) ? 1 : 0) |
      (openUrlMode(o) !== 'deny' ? 2 : 0) |
      (choice(o, 'scale', SCALE_MODES, 0, 0) << 2) |
      (o.forceScale === false ? 0 : 16) |
      (choice(o, 'allowNetworking', NETWORKING, 0, 2) << 5) |
      (letterboxed(o, this.element) ? 128 : 0);
    this.handle = e.brelvin_create(ptr, bytes.length, paramPtr, paramBytes.length, flags);
    e.brelvin_free(ptr);
    e.brelvin_free(paramPtr);
    if (!this.handle) throw new Error(LOAD_PREFIX + this.cString(e.brelvin_last_error()));
    var md = new Float64Array(this.exports.memory.buffer, this.scratch, 7);
    e.brelvin_metadata(this.handle, this.scratch);
    this.metadata = {
      numFrames: md[0],
      frameRate: md[1],
      width: md[2],
      height: md[3],
      swfVersion: md[4],
      isActionScript3: md[5] === 1,
      backgroundColor: '#' + ('000000' + md[6].toString(16)).slice(-6),
      uncompressedLength: bytes.length,
    };
  };

  Movie.prototype.pageCall = function (namePtr, nameLen, argsPtr, argsLen) {
    if (!scriptAccess(this.options)) return 0;
    var name = utf8Decoder.decode(this.mem().slice(namePtr, namePtr + nameLen));
    var args = decodeValues(this.mem().slice(argsPtr, argsPtr + argsLen));
    var fn = page[name];
    if (typeof fn !== 'function') return 0;
    var result;
    try {
      result = fn.apply(page, args);
    } catch (err) {
      console.warn('[brelvin] page function ' + name + ' failed:', err);
      return 0;
    }
    var encoded = encodeValues([result]);
    var at = this.exports.brelvin_alloc(encoded.length + 4);
    new DataView(this.exports.memory.buffer).setUint32(at, encoded.length, true);
    this.mem().set(encoded, at + 4);
    return at;
  };

  Movie.prototype.takeOutput = function (onTrace, onNavigate) {
    var ptr = this.exports.brelvin_take_output(this.handle);
    var view = new DataView(this.exports.memory.buffer);
    var count = view.getUint32(ptr, true);
    var p = ptr + 4;
    for (var i = 0; i < count; i++) {
      var kind = view.getUint8(p);
      var len = view.getUint32(p + 1, true);
      var text = utf8Decoder.decode(this.mem().subarray(p + 5, p + 5 + len));
      p += 5 + len;
      if (kind === 0) onTrace(text);
      else if (kind === 2) onNavigate(text.slice(text.indexOf('\0') + 1), text.slice(0, text.indexOf('\0')));
      else console.warn('[brelvin] ' + text);
    }
  };

  Movie.prototype.status = function () {
    this.exports.brelvin_status(this.handle, this.scratch);
    var s = new Int32Array(this.exports.memory.buffer, this.scratch, 5);
    var state = s[4] === 1 ? 'playing' : s[4] === 2 ? 'completed' : 'paused';
    return {
      currentFrame: s[0],
      totalFrames: s[1],
      rootPlaying: s[2] === 1,
      playerPlaying: s[3] === 1,
      state: state,
    };
  };

  Movie.prototype.destroy = function () {
    if (this.handle) this.exports.brelvin_destroy(this.handle);
    this.handle = 0;
    this.instance = null;
    this.exports = null;
  };

  // --- the element ---
  class PlayerElement extends HTMLElement {}

  PlayerElement.prototype.setup = function () {
    if (this.shadow) return;
    this.shadow = this.attachShadow({ mode: 'open' });
    var style = document.createElement('style');
    style.textContent =
      ':host{display:block;position:relative;overflow:hidden;background:#000;outline:none}' +
      'canvas{display:block;width:100%;height:100%;touch-action:none}' +
      '.confirm{position:absolute;left:50%;top:50%;transform:translate(-50%,-50%);max-width:80%;padding:12px 16px;' +
      'background:#222;color:#eee;font:14px sans-serif;border-radius:6px;box-shadow:0 2px 12px #0008;overflow-wrap:anywhere}' +
      '.confirm p{margin:0 0 10px}.confirm button{margin-right:8px;font:inherit}';
    this.canvas = document.createElement('canvas');
    this.canvas.width = 1;
    this.canvas.height = 1;
    this.shadow.appendChild(style);
    this.shadow.appendChild(this.canvas);
    this.context2d = this.canvas.getContext('2d');
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    this.movie = null;
    this.playing = false;
    this.volumeLevel = 1;
    this.traceFn = null;
    this.loadOptions = null;
    this.loadToken = 0;
    this.frameRequest = 0;
    this.lastTime = 0;
    this.bindInput();
  };

  PlayerElement.prototype.connectedCallback = function () {
    this.setup();
    this.schedule();
  };

  PlayerElement.prototype.disconnectedCallback = function () {
    // Removing the element ends its movie and frees its memory.
    this.stopLoop();
    this.playing = false;
    if (this.movie) this.movie.destroy();
    this.movie = null;
    this.loadToken++;
  };

  PlayerElement.prototype.bindInput = function () {
    var self = this;
    function send(kind, ev) {
      if (!self.movie || !self.movie.handle) return;
      var r = self.canvas.getBoundingClientRect();
      var sx = r.width ? self.canvas.width / r.width : 1;
      var sy = r.height ? self.canvas.height / r.height : 1;
      self.movie.exports.brelvin_mouse(self.movie.handle, kind, (ev.clientX - r.left) * sx, (ev.clientY - r.top) * sy);
      // Addresses opened by a click go out while the click still counts as
      // the user's (so the browser lets a new window open).
      if (kind !== 0) self.takeOutput();
    }
    this.canvas.addEventListener('pointermove', function (ev) {
      send(0, ev);
    });
    this.canvas.addEventListener('pointerdown', function (ev) {
      self.focus();
      send(1, ev);
    });
    this.canvas.addEventListener('pointerup', function (ev) {
      send(2, ev);
    });
    // The movie has no menu of its own; with contextMenu "off" the page's
    // menu stays away too.
    this.canvas.addEventListener('contextmenu', function (ev) {
      var mode = self.movie ? self.movie.options.contextMenu : api.config.contextMenu;
      if (mode === 'off' || mode === false) ev.preventDefault();
    });
    this.addEventListener('keydown', function (ev) {
      if (self.movie && self.movie.handle)
        self.movie.exports.brelvin_key(self.movie.handle, 1, ev.keyCode, ev.key.length === 1 ? ev.key.charCodeAt(0) : 0);
    });
    this.addEventListener('keyup', function (ev) {
      if (self.movie && self.movie.handle)
        self.movie.exports.brelvin_key(self.movie.handle, 0, ev.keyCode, ev.key.length === 1 ? ev.key.charCodeAt(0) : 0);
    });
  };

  PlayerElement.prototype.schedule = function () {
    if (this.frameRequest || !this.isConnected) return;
    var self = this;
    this.frameRequest = requestAnimationFrame(function (t) {
      self.frameRequest = 0;
      self.tick(t);
      self.schedule();
    });
  };

  PlayerElement.prototype.stopLoop = function () {
    if (this.frameRequest) cancelAnimationFrame(this.frameRequest);
    this.frameRequest = 0;
  };

  PlayerElement.prototype.tick = function (now) {
    var movie = this.movie;
    var dt = this.lastTime ? now - this.lastTime : 0;
    this.lastTime = now;
    if (!movie || !movie.handle) return;
    var e = movie.exports;
    this.fitCanvas();
    if (this.playing) e.brelvin_advance(movie.handle, dt);
    this.takeOutput();
    this.paint();
  };

  PlayerElement.prototype.takeOutput = function () {
    var self = this;
    var trace = this.traceFn;
    this.movie.takeOutput(
      function (line) {
        if (trace) {
          try {
            trace(line);
          } catch (err) {
            console.warn(err);
          }
        }
      },
      function (url, target) {
        self.navigate(url, target);
      }
    );
  };

  // An address the movie asked to open, under the page's options: the core
  // has refused what networking and script access forbid; the page checks
  // again, asks first under "confirm", and opens only web and mail addresses,
  // addresses of the page's own kind and, with script access, javascript:.
  PlayerElement.prototype.navigate = function (url, target) {
    var options = this.movie.options;
    var mode = openUrlMode(options);
    var refuse = function (why) {
      console.warn('[brelvin] address not opened (' + why + '): ' + url);
    };
    if (mode === 'deny') return refuse('openUrlMode is "deny"');
    if (choice(options, 'allowNetworking', NETWORKING, 0, 2) !== 0) return refuse('allowNetworking is not "all"');
    var address;
    try {
      address = new URL(url, options.url ? new URL(options.url, document.baseURI) : document.baseURI);
    } catch (err) {
      return refuse('not an address');
    }
    var scheme = address.protocol;
    var script = scheme === 'javascript:';
    if (script && !scriptAccess(options)) return refuse('no script access');
    var known = ['http:', 'https:', 'mailto:', page.location.protocol];
    if (!script && known.indexOf(scheme) < 0) return refuse(scheme + ' addresses are not opened');
    var open = function () {
      target = String(target || '');
      // Script addresses run in the page itself, whatever the target.
      if (script || target === '_self' || target === '') page.location.assign(address.href);
      else if (target === '_top') page.top.location.assign(address.href);
      else if (target === '_parent') page.parent.location.assign(address.href);
      else page.open(address.href, target, 'noopener');
    };
    if (mode === 'allow') open();
    else this.confirmOpen(address.href, open);
  };

  // Asks in the element itself; one question at a time, later requests
  // while it shows are dropped.
  PlayerElement.prototype.confirmOpen = function (href, open) {
    if (this.shadow.querySelector('.confirm')) return;
    var box = document.createElement('div');
    box.className = 'confirm';
    box.setAttribute('role', 'dialog');
    var text = document.createElement('p');
    text.textContent = 'This movie wants to open ' + href;
    var yes = document.createElement('button');
    yes.textContent = 'Open';
    yes.className = 'open';
    var no = document.createElement('button');
    no.textContent = 'Cancel';
    no.className = 'cancel';
    box.appendChild(text);
    box.appendChild(yes);
    box.appendChild(no);
    yes.addEventListener('click', function () {
      box.remove();
      open();
    });
    no.addEventListener('click', function () {
      box.remove();
    });
    this.shadow.appendChild(box);
    no.focus();
  };

  // The canvas follows the element's size in device pixels.
  PlayerElement.prototype.fitCanvas = function () {
    var ratio = page.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(this.clientWidth * ratio));
    var h = Math.max(1, Math.round(this.clientHeight * ratio));
    if (!this.clientWidth || !this.clientHeight) {
      w = Math.max(1, Math.round(this.movie.metadata.width));
      h = Math.max(1, Math.round(this.movie.metadata.height));
    }
    if (w !== this.canvas.width || h !== this.canvas.height) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    var e = this.movie.exports;
    e.brelvin_set_display(this.movie.handle, letterboxed(this.movie.options, this) ? 1 : 0, this.clientWidth ? ratio : 1);
    e.brelvin_set_viewport(this.movie.handle, w, h);
  };

  PlayerElement.prototype.paint = function () {
    var movie = this.movie;
    var e = movie.exports;
    var rectPtr = movie.scratch;
    if (!e.brelvin_render(movie.handle, rectPtr)) return;
    var r = new Int32Array(e.memory.buffer, rectPtr, 4);
    var x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    var w = this.canvas.width;
    var pixels = e.brelvin_pixels(movie.handle);
    var rw = x1 - x0, rh = y1 - y0;
    if (rw <= 0 || rh <= 0) return;
    var image = this.context2d.createImageData(rw, rh);
    var src = new Uint8Array(e.memory.buffer);
    for (var y = 0; y < rh; y++) {
      var from = pixels + ((y0 + y) * w + x0) * 4;
      image.data.set(src.subarray(from, from + rw * 4), y * rw * 4);
    }
    this.context2d.putImageData(image, x0, y0);
    this.framesPainted = (this.framesPainted || 0) + 1;
  };

  PlayerElement.prototype.load = function (options) {
    this.setup();
    var self = this;
    var token = ++this.loadToken;
    options = options || {};
    this.loadOptions = options;
    var merged = {};
    Object.keys(api.config).forEach(function (k) {
      merged[k] = api.config[k];
    });
    Object.keys(options).forEach(function (k) {
      merged[k] = options[k];
    });
    var bytesPromise;
    if (options.data) {
      var d = options.data;
      bytesPromise = Promise.resolve(
        d instanceof Uint8Array ? d : d instanceof ArrayBuffer ? new Uint8Array(d) : new Uint8Array(d)
      );
    } else if (options.url) {
      bytesPromise = fetch(options.url).then(function (response) {
        if (!response.ok) throw new Error(LOAD_PREFIX + 'the movie could not be fetched (' + response.status + ')');
        return response.arrayBuffer().then(function (b) {
          return new Uint8Array(b);
        });
      });
    } else {
      return Promise.reject(new Error(LOAD_PREFIX + 'neither url nor data given'));
    }
    return Promise.all([compileModule(), bytesPromise]).then(function (parts) {
      if (token !== self.loadToken) throw new Error(LOAD_PREFIX + 'superseded by another load');
      if (self.movie) self.movie.destroy();
      self.movie = null;
      var movie = new Movie(parts[0], parts[1], merged, self);
      movie.start();
      self.movie = movie;
      self.playing = merged.autoplay === 'on' || merged.autoplay === true;
      movie.exports.brelvin_set_playing(movie.handle, self.playing ? 1 : 0);
      self.lastTime = 0;
      self.fitCanvas();
      self.paint();
      self.schedule();
    });
  };

  PlayerElement.prototype.control = function () {
    if (this.controlObject) return this.controlObject;
    var el = this;
    var control = {
      version: 1,
      load: function (options) {
        return el.load(options);
      },
      resume: function () {
        el.playing = true;
        el.lastTime = 0;
        if (el.movie && el.movie.handle) el.movie.exports.brelvin_set_playing(el.movie.handle, 1);
        el.schedule();
      },
      suspend: function () {
        el.playing = false;
        if (el.movie && el.movie.handle) el.movie.exports.brelvin_set_playing(el.movie.handle, 0);
      },
      reload: function () {
        if (!el.movie || !el.movie.handle) return el.loadOptions ? el.load(el.loadOptions) : Promise.resolve();
        el.movie.exports.brelvin_restart(el.movie.handle);
        el.lastTime = 0;
        return Promise.resolve();
      },
      playbackStatus: function () {
        return el.movie && el.movie.handle ? el.movie.status() : null;
      },
      callExternalInterface: function (name) {
        var movie = el.movie;
        if (!movie || !movie.handle) return undefined;
        var args = Array.prototype.slice.call(arguments, 1);
        var e = movie.exports;
        var nameBytes = utf8.encode(String(name));
        var argBytes = encodeValues(args);
        var np = e.brelvin_alloc(nameBytes.length);
        var ap = e.brelvin_alloc(argBytes.length);
        movie.mem().set(nameBytes, np);
        movie.mem().set(argBytes, ap);
        var at = e.brelvin_call_external(movie.handle, np, nameBytes.length, ap, argBytes.length);
        e.brelvin_free(np);
        e.brelvin_free(ap);
        if (!at) return undefined;
        var len = new DataView(e.memory.buffer).getUint32(at, true);
        return decodeValues(movie.mem().slice(at + 4, at + 4 + len))[0];
      },
    };
    Object.defineProperty(control, 'traceObserver', {
      set: function (fn) {
        el.traceFn = typeof fn === 'function' ? fn : null;
      },
      get: function () {
        return el.traceFn;
      },
    });
    Object.defineProperty(control, 'volume', {
      get: function () {
        return el.volumeLevel;
      },
      set: function (v) {
        var n = Number(v);
        el.volumeLevel = isFinite(n) ? Math.min(1, Math.max(0, n)) : 1;
      },
    });
    Object.defineProperty(control, 'metadata', {
      get: function () {
        return el.movie ? el.movie.metadata : null;
      },
    });
    this.controlObject = control;
    return control;
  };

  PlayerElement.prototype.brelvin = function () {
    this.setup();
    return this.control();
  };

  if (!customElements.get('brelvin-player')) customElements.define('brelvin-player', PlayerElement);

  var source = {
    name: 'brelvin',
    version: '1.0.0',
    config: api.config,
    createPlayer: function () {
      return document.createElement('brelvin-player');
    },
    compile: compileModule,
  };
  var sources = api.sources || [];
  sources.push(source);
  api.sources = sources;
  api.newest = function () {
    return sources.length ? sources[sources.length - 1] : null;
  };
  api.__brelvinEngine = true;
})();
