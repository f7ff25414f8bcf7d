// The page's only door to the web engine's script-message handler. It is
// defined read-only and frozen so that page code cannot put itself between the
// bridge and the handler and read the posted calls, which carry the invoke key.
(function () {
  'use strict';
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage(text) {
        window.webkit.messageHandlers.ipc.postMessage(text);
      },
    }),
  });
})();
