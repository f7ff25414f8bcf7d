// The page's own print function would open the engine's print dialog; in the
// shell it becomes a call of the web-view print command instead, and the
// permission tables decide its fate like any other command's.
(function () {
  'use strict';
  window.print = function print() {
    return window.__NAME_bridge_object__.invoke('plugin:webview|print');
  };
})();
