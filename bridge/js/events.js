// Bookkeeping the shell's event system relies on when a page stops listening.
(function () {
  'use strict';
  Object.defineProperty(window, '__TILLORA_EVENTS__', {
    value: Object.freeze({
      // A listener is a registered callback; its id alone identifies it, so the
      // event name is not needed to forget it.
      unregisterListener(_event, eventId) {
        window.__NAME_bridge_object__.unregisterCallback(eventId);
      },
    }),
  });
})();
