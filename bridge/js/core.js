// The page-facing half of the bridge: the callback registry, `invoke` and the
// file-source conversion.
(function () {
  'use strict';
  // Taken before any page script runs, like the built-ins of the bridge
  // script: the calls made through here must not depend on, or be seen by,
  // methods that page code replaces later.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const { Map, Promise, Uint32Array } = window;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapDelete = uncurry(Map.prototype.delete);
  const mapHas = uncurry(Map.prototype.has);
  const randomValues = window.crypto.getRandomValues.bind(window.crypto);
  const setInterval = window.setInterval.bind(window);
  const clearInterval = window.clearInterval.bind(window);
  const encodeURIComponent = window.encodeURIComponent;
  const toText = String;

  const bridge = window.__NAME_bridge_object__;
  const callbacks = new Map();
  // Every id is drawn into this one array, which only this script sees.
  const idDraw = new Uint32Array(1);
  // Calls waiting for the pattern entry, in the order they were made.
  const waiting = new Map();
  let waitingFirst = 0;
  let waitingEnd = 0;
  let waitTimer = null;

  // Drawn again while the id belongs to a callback still waiting: with many
  // calls in flight over a day a random 32-bit id meets a live one now and
  // then, and taking it over would settle one call with another's answer
  // and leave the other unanswered.
  function freeId() {
    randomValues(idDraw);
    let id = idDraw[0];
    while (mapHas(callbacks, id)) {
      randomValues(idDraw);
      id = idDraw[0];
    }
    return id;
  }

  function transformCallback(callback, once = false) {
    const id = freeId();
    mapSet(callbacks, id, (value) => {
      if (once) mapDelete(callbacks, id);
      return callback && callback(value);
    });
    return id;
  }

  function unregisterCallback(id) {
    mapDelete(callbacks, id);
  }

  function runCallback(id, value) {
    const callback = mapGet(callbacks, id);
    if (callback) {
      callback(value);
    } else {
      // Looked up when used, so that page code may collect the bridge's warnings.
      console.warn(`[TILLORA] Couldn't find callback id ${id}. This might happen when the app is reloaded while a native operation was running.`);
    }
  }

  // Answers that reached the page together, as [id, value, id, value, ...]:
  // each runs as runCallback would, in order, and one whose callback throws
  // does not keep the ones after it from running.
  function runCallbacks(answers) {
    for (let at = 0; at + 1 < answers.length; at += 2) {
      try {
        runCallback(answers[at], answers[at + 1]);
      } catch (_) {
        // A page callback's own fault; the next answer still belongs to its call.
      }
    }
  }

  function patternReady() {
    return typeof bridge.dispatch === 'function';
  }

  // A payload or options that cannot be sent (a cycle, a BigInt, a header
  // name no request may carry) reject the call with a text, as every other
  // fault does, and nothing reaches the shell.
  function dispatch(message) {
    try {
      bridge.dispatch(message);
    } catch (fault) {
      const reason = fault !== null && typeof fault === 'object' ? fault.message : fault;
      runCallback(message.error, `the call cannot be sent: ${toText(reason)}`);
    }
  }

  // While calls wait, later calls queue behind them even once the pattern entry
  // exists, so that calls reach the shell in the order they were made.
  function send(message) {
    if (waitingFirst === waitingEnd && patternReady()) {
      dispatch(message);
      return;
    }
    mapSet(waiting, waitingEnd, message);
    waitingEnd += 1;
    if (waitTimer !== null) return;
    waitTimer = setInterval(() => {
      if (!patternReady()) return;
      clearInterval(waitTimer);
      waitTimer = null;
      const end = waitingEnd;
      while (waitingFirst < end) {
        const queued = mapGet(waiting, waitingFirst);
        mapDelete(waiting, waitingFirst);
        waitingFirst += 1;
        dispatch(queued);
      }
    }, 50);
  }

  // A call's two entries, each of which settles the call and removes both, as
  // two once-callbacks from transformCallback that unregister each other
  // would, with one closure each instead of two.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = freeId();
      mapSet(callbacks, callback, (value) => {
        mapDelete(callbacks, callback);
        resolve(value);
        mapDelete(callbacks, error);
      });
      const error = freeId();
      mapSet(callbacks, error, (reason) => {
        mapDelete(callbacks, error);
        reject(reason);
        mapDelete(callbacks, callback);
      });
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
    __NAME_run_callback_entry__: { value: runCallback, enumerable: true },
    __NAME_run_callbacks_entry__: { value: runCallbacks, enumerable: true },
    invoke: { value: invoke, enumerable: true },
    convertFileSrc: { value: convertFileSrc, enumerable: true },
  });
})();
