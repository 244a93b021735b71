// window.__VARNIK__: the page side of the platform layer, injected before the page's own
// scripts of the window's top frame. The marks below are replaced by the window's label, the
// chat service's base URL, the local gateway's default token and the window's bridge key, each
// as a JSON string, and by whether the page is restored (a boolean: loaded again, in a window
// that has been on screen, after the web process of the page before it ended). Every message starts with the key: the native side drops any other, so a
// frame inside the page (which sees the message handler too, but not this script) cannot talk
// to the native side. Every page load runs this script anew and makes its own token: its calls
// carry it, their answers name it, and an answer that names another token (one meant for the
// page before a reload, whose ids started at 1 as these do) settles nothing here.
(function () {
  "use strict";
  if (window.__VARNIK__) return;
  const label = __VARNIK_LABEL__;
  const apiBase = __VARNIK_API_BASE__;
  const gatewayDefaultToken = __VARNIK_GATEWAY_DEFAULT_TOKEN__;
  const bridgeKey = __VARNIK_BRIDGE_KEY__;
  const restored = __VARNIK_RESTORED__;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnik;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const page = (function () {
    const bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    return Array.from(bytes, function (byte) {
      return (byte < 16 ? "0" : "") + byte.toString(16);
    }).join("");
  })();

  // JSON.stringify writes a lone UTF-16 surrogate (a text cut inside an emoji) as an escape
  // such as \ud83d, which is no character: the native side could not read the message and the
  // call would never be answered. Every such escape of the text, in a value or a member's name,
  // becomes U+FFFD. The text is read as escapes from left to right, so that an escaped
  // backslash followed by "ud83d" (a text that holds those characters) stays as it is. Made on
  // the written text, the change leaves JSON.stringify's own work (toJSON, cycles, its speed
  // on large arrays) as it is, and costs one search of the text when no surrogate is alone.
  const backslashOrLoneEscape = /\\(?:\\|ud[89a-f][0-9a-f]{2})/g;

  function wellFormedJson(text) {
    if (text.indexOf("\\ud") === -1) return text;
    return text.replace(backslashOrLoneEscape, function (escape) {
      return escape === "\\\\" ? escape : "\uFFFD";
    });
  }

  function post(message) {
    if (!handler) throw new Error("the native bridge is not available");
    handler.postMessage(bridgeKey + wellFormedJson(JSON.stringify(message)));
  }

  function request(message) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      message.id = id;
      message.page = page;
      try {
        post(message);
      } catch (error) {
        pending.delete(id);
        reject(String(error && error.message ? error.message : error));
      }
    });
  }

  function argsOf(args) {
    return args === undefined || args === null ? {} : args;
  }

  function payloadOf(payload) {
    return payload === undefined ? null : payload;
  }

  function settle(id, ok, value) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(value);
    else entry.reject(typeof value === "string" ? value : JSON.stringify(value));
  }

  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      try {
        entry.callback({ event: event, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  const bridge = {
    label: label,
    apiBase: apiBase,
    gatewayDefaultToken: gatewayDefaultToken,
    restored: restored,
    invoke: function (cmd, args) {
      return request({ kind: "invoke", cmd: String(cmd), args: argsOf(args) });
    },
    listen: function (event, callback) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) {
        set = new Set();
        listeners.set(name, set);
      }
      const entry = { callback: callback };
      set.add(entry);
      return function unlisten() {
        const current = listeners.get(name);
        if (!current) return;
        current.delete(entry);
        if (current.size === 0) listeners.delete(name);
      };
    },
    emit: function (event, payload) {
      post({ kind: "emit", event: String(event), payload: payloadOf(payload) });
    },
    emitTo: function (target, event, payload) {
      post({ kind: "emit", target: String(target), event: String(event), payload: payloadOf(payload) });
    },
    window: function (op, args) {
      return request({ kind: "window", op: String(op), args: argsOf(args) });
    },
    plugin: function (name, op, args) {
      return request({ kind: "plugin", plugin: String(name), op: String(op), args: argsOf(args) });
    },
    convertFileSrc: function (path) {
      return "varnik-file://localhost/" + encodeURIComponent(String(path));
    },
    // The native side's answers and events: a JSON array of `[id, ok, value, page]` (an
    // answer to the call `id` of the page whose token is `page`) and `[event, payload]` (an
    // event), in order. Each is taken in a try block of its own, so one that throws does not
    // keep the ones after it from the page.
    __deliver: function (batch) {
      const items = JSON.parse(batch);
      for (let i = 0; i < items.length; i++) {
        const item = items[i];
        try {
          if (typeof item[0] === "number") {
            if (item[3] === page) settle(item[0], item[1], item[2]);
          } else {
            dispatch(item[0], item[1]);
          }
        } catch (error) {
          console.error(error);
        }
      }
    },
  };

  Object.defineProperty(window, "__VARNIK__", {
    value: Object.freeze(bridge),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
