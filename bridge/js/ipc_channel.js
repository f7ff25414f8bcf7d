// The page's only door to the web engine's script-message handler. The handler
// and its postMessage are taken here, before any page script runs, and the
// function is applied to the handler directly: page code may replace
// postMessage on the handler's prototype or the path to the handler, and must
// not see the posted calls, which carry the invoke key. window.ipc is defined
// read-only and frozen so that page code cannot put itself in between either.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.__NAME_message_handler__;
  const postToHandler = Function.prototype.call.bind(handler.postMessage);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage(text) {
        postToHandler(handler, text);
      },
    }),
  });
})();
