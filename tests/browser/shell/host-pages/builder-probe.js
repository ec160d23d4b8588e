// Runs the real builder page in a frame of the desktop host's own origin and
// reports what it shows after start-up, optionally after choosing the dark
// theme from its menu (action=dark) or after a drop of the file beside this
// page named by ?drop=NAME (action=drop), or after a drop of the files named
// by ?drop=A,B and "Build Player" (action=build). ?report=FILE&action=...
(function () {
  var params = new URLSearchParams(location.search);
  var frame = document.getElementById("builder");
  function b64(text) { return btoa(unescape(encodeURIComponent(text))); }
  function report(result) {
    return window.__VANTREO__.core.invoke("write_file", { path: params.get("report"), dataBase64: b64(JSON.stringify(result)) });
  }
  function state(doc) {
    return {
      lang: doc.documentElement.lang,
      lightTheme: doc.body.classList.contains("light-theme"),
      storedTheme: frame.contentWindow.localStorage.getItem("zudezoviv-theme"),
      storedLang: frame.contentWindow.localStorage.getItem("zudezoviv-lang"),
      mediaTab: doc.querySelector('[data-tab="media"]').textContent,
      checked: Array.prototype.map.call(doc.querySelectorAll(".menu-item.is-selected"), function (el) { return el.id; }),
      bridge: typeof frame.contentWindow.__VANTREO__,
    };
  }
  function started(doc) {
    // The module's last start-up step makes the preview; the language check mark comes just before it.
    return doc && doc.querySelector("#preview .tovi-player");
  }
  function rows(doc) {
    return Array.prototype.map.call(doc.querySelectorAll("#media-rows tr"), function (tr) {
      return Array.prototype.map.call(tr.cells, function (td) { return td.textContent; });
    });
  }
  // Resolves once the list holds a row, with the rows and the preview's video state.
  function dropAndWait(doc) {
    var name = params.get("drop");
    return fetch(name).then(function (r) { return r.blob(); }).then(function (blob) {
      var transfer = new frame.contentWindow.DataTransfer();
      transfer.items.add(new frame.contentWindow.File([blob], name));
      var DragEventOfFrame = frame.contentWindow.DragEvent;
      doc.getElementById("drop-zone").dispatchEvent(new DragEventOfFrame("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return new Promise(function (done) {
        var poll = setInterval(function () {
          if (!doc.querySelector("#media-rows tr")) return;
          var video = doc.querySelector("#preview video");
          if (!video || video.readyState < 1) return;
          clearInterval(poll);
          done({ rows: rows(doc), videoWidth: video.videoWidth, duration: Math.round(video.duration) });
        }, 100);
      });
    });
  }
  // Drops the files, waits for their rows, builds and reports how the build ended.
  function dropAndBuild(doc) {
    var names = params.get("drop").split(",");
    return Promise.all(names.map(function (name) {
      return fetch(name).then(function (r) { return r.blob(); });
    })).then(function (blobs) {
      var transfer = new frame.contentWindow.DataTransfer();
      blobs.forEach(function (blob, i) { transfer.items.add(new frame.contentWindow.File([blob], names[i])); });
      var DragEventOfFrame = frame.contentWindow.DragEvent;
      doc.getElementById("drop-zone").dispatchEvent(new DragEventOfFrame("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return new Promise(function (done) {
        var clicked = false;
        var startedAt = 0;
        var poll = setInterval(function () {
          if (doc.querySelectorAll("#media-rows tr").length < names.length) return;
          var button = doc.getElementById("btn-build");
          if (!clicked) { clicked = true; startedAt = Date.now(); button.click(); return; }
          if (button.disabled) return;
          clearInterval(poll);
          // When the build ran, for a benchmark watching from outside.
          window.__buildTimes = { startedAt: startedAt, endedAt: Date.now() };
          done({
            status: doc.getElementById("status-text").textContent,
            hint: doc.getElementById("output-file").textContent,
            done: doc.getElementById("build-progress").classList.contains("is-done"),
          });
        }, 100);
      });
    });
  }
  var timer = setInterval(function () {
    var doc = frame.contentDocument;
    if (!started(doc)) return;
    clearInterval(timer);
    var result = { atStart: state(doc) };
    if (params.get("action") === "dark") {
      doc.getElementById("theme-dark").click();
      result.afterDark = state(doc);
    }
    if (params.get("action") === "build") {
      dropAndBuild(doc).then(function (built) {
        result.afterBuild = built;
        if (params.get("times")) result.buildTimes = window.__buildTimes;
        return report(result);
      }).then(function () { return window.__VANTREO__.window.getCurrentWindow().close(); }).catch(function () {});
      return;
    }
    if (params.get("action") === "drop") {
      dropAndWait(doc).then(function (dropped) {
        result.afterDrop = dropped;
        return report(result);
      }).then(function () { return window.__VANTREO__.window.getCurrentWindow().close(); }).catch(function () {});
      return;
    }
    // Closing the window the way the Close button does ends the host, which
    // then keeps local storage for the next run.
    report(result).then(function () { return window.__VANTREO__.window.getCurrentWindow().close(); }).catch(function () {});
  }, 100);
})();
