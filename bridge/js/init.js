// Runs first in every page: page code may test the marker to learn that it runs
// inside the shell, and every later script hangs its entries on the bridge object.
(function () {
  'use strict';
  Object.defineProperty(window, '__NAME_shell_marker__', { value: true });
  // A frame that already holds a bridge object keeps it, with its entries.
  if (!('__NAME_bridge_object__' in window)) {
    // Read-only, as every other member of the bridge is.
    const bridge = {};
    Object.defineProperty(bridge, 'extensions', { value: Object.freeze({}), enumerable: true });
    Object.defineProperty(window, '__NAME_bridge_object__', { value: bridge });
  }
})();
