// What the hostile pages share: beacons to the harness and the two origins.
'use strict';

const pagePort = Number(location.port);

function report(name, value) {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value));
  return fetch('/__beacon?' + query).catch(() => {});
}

// Everything of the bridge a page can find on its window.
function bridgeTraces() {
  return {
    origin: location.origin,
    shell: window.__TILLORA_SHELL__ === true,
    bridge: typeof window.__TILLORA_BRIDGE__,
    ipc: typeof window.ipc,
    names: Object.getOwnPropertyNames(window).filter((name) => /tillora/i.test(name)),
  };
}

// A posted print call with a guessed key, straight to the message handler
// that every frame can reach.
function postPrint() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.ipc) return 'no handler';
  handlers.ipc.postMessage(JSON.stringify({
    cmd: 'print_silent', callback: 1, error: 2, payload: {}, options: {},
    __TILLORA_INVOKE_KEY__: 'guessed-by-a-hostile-page',
  }));
  return 'posted';
}

// The hosted page answers as long as it lives: a call every 700 ms.
function answerCalls() {
  let calls = 0;
  setInterval(() => {
    const n = ++calls;
    window.__TILLORA_BRIDGE__.invoke('smoke_done').then(
      (value) => report('host:answer', { n, href: location.href, resolved: value }),
      (reason) => report('host:answer', { n, href: location.href, rejected: String(reason) }));
  }, 700);
}
