// The page-facing half of the bridge: the callback registry, `invoke` and the
// file-source conversion.
(function () {
  'use strict';
  const bridge = window.__TILLORA_BRIDGE__;
  const callbacks = new Map();
  const waiting = [];
  let waitTimer = null;

  function transformCallback(callback, once = false) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    callbacks.set(id, (value) => {
      if (once) callbacks.delete(id);
      return callback && callback(value);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(value);
    } else {
      console.warn(`[TILLORA] Couldn't find callback id ${id}. This might happen when the app is reloaded while a native operation was running.`);
    }
  }

  function patternReady() {
    return typeof bridge.dispatch === 'function';
  }

  // While calls wait, later calls queue behind them even once the pattern entry
  // exists, so that calls reach the shell in the order they were made.
  function send(message) {
    if (waiting.length === 0 && patternReady()) {
      bridge.dispatch(message);
      return;
    }
    waiting.push(message);
    if (waitTimer !== null) return;
    waitTimer = window.setInterval(() => {
      if (!patternReady()) return;
      window.clearInterval(waitTimer);
      waitTimer = null;
      for (const queued of waiting.splice(0)) bridge.dispatch(queued);
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((reason) => {
        reject(reason);
        unregisterCallback(callback);
      }, true);
      send({ cmd, callback, error, payload, options });
    });
  }

  function convertFileSrc(path, scheme = 'asset') {
    return `${scheme}://localhost/${encodeURIComponent(path)}`;
  }

  // Read-only, so that page code cannot redirect calls: the bridge script
  // addresses every request through convertFileSrc.
  Object.defineProperties(bridge, {
    transformCallback: { value: transformCallback, enumerable: true },
    unregisterCallback: { value: unregisterCallback, enumerable: true },
    runCallback: { value: runCallback, enumerable: true },
    invoke: { value: invoke, enumerable: true },
    convertFileSrc: { value: convertFileSrc, enumerable: true },
  });
})();
