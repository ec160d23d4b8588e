// Stand-in for the host bridge, installed before the page's scripts run. It
// answers page commands from the table ANSWERS (a result per command, or
// { error } for a rejection) and records every call in window.__hostCalls.
// Commands named in BOUND go to the test's window.__standInCommand instead,
// with the raw bytes a command carries beside its arguments.
(function (globalName, answers, bound) {
  var calls = [];
  function record(name, args) {
    calls.push({ name: name, args: args === undefined ? {} : args });
  }
  window.__hostCalls = calls;
  window[globalName] = {
    core: {
      invoke: function (name, args, bytes) {
        record(name, args);
        if (bound.indexOf(name) >= 0) return window.__standInCommand(name, args === undefined ? {} : args, bytes);
        if (!Object.prototype.hasOwnProperty.call(answers, name)) return Promise.reject("Command " + name + " not found");
        var answer = answers[name];
        if (answer && typeof answer === "object" && "error" in answer) return Promise.reject(answer.error);
        return Promise.resolve(answer);
      },
    },
    window: {
      getCurrentWindow: function () {
        return {
          minimize: function () { record("window.minimize"); return Promise.reject("minimize refused"); },
          close: function () { record("window.close"); return Promise.resolve(null); },
        };
      },
    },
  };
})(GLOBAL_NAME, ANSWERS, BOUND);
