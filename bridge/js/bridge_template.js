// Sends calls to the shell: first as a request on the ipc scheme, and by posted
// message once that scheme has failed in this page. The shell renders the
// placeholders once at start.
(function () {
  'use strict';
  const bridge = window.__TILLORA_BRIDGE__;
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  // Only closures of this script see the key; no object the page can reach holds it.
  const invokeKey = __TEMPLATE_invoke_key__;
  // Taken before any page script runs: a fetch, Headers or JSON.stringify that
  // the page installs later must not see the calls, which carry the invoke key.
  const fetch = window.fetch.bind(window);
  const Headers = window.Headers;
  const stringify = JSON.stringify;

  let schemeAbandoned = false;

  function usesScheme(cmd) {
    return osName !== 'android' || cmd === fetchChannelDataCommand;
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    if (contentType === 'application/json') return response.json();
    if (contentType === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendByScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = processIpcMessage(payload);
    const headers = new Headers(options && options.headers);
    headers.set('Content-Type', contentType);
    headers.set('Tillora-Callback', String(callback));
    headers.set('Tillora-Error', String(error));
    headers.set('Tillora-Invoke-Key', invokeKey);
    fetch(bridge.convertFileSrc(cmd, 'ipc'), { method: 'POST', body: data, headers })
      .then((response) => {
        const id = response.headers.get('Tillora-Response') === 'ok' ? callback : error;
        return readBody(response).then((value) => [id, value]);
      })
      // The callback runs outside the failure branch: a page callback that
      // throws must not make the call go out a second time.
      .then(([id, value]) => bridge.runCallback(id, value), (reason) => {
        if (!schemeAbandoned) {
          schemeAbandoned = true;
          console.warn('[TILLORA] The ipc scheme failed; calls go by posted message until the page reloads.', reason);
        }
        sendByMessage(message);
      });
  }

  function postedPayload(payload) {
    const { contentType, data } = processIpcMessage(payload);
    if (contentType === 'application/json') return data === undefined ? undefined : JSON.parse(data);
    // A posted message is JSON text, so raw bytes travel as an array of byte values.
    const bytes = ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data);
    return Array.from(bytes);
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    window.ipc.postMessage(stringify({
      cmd,
      callback,
      error,
      payload: postedPayload(payload),
      options: { ...options, customProtocolIpcBlocked: schemeAbandoned },
      __TILLORA_INVOKE_KEY__: invokeKey,
    }));
  }

  function post(message) {
    if (!schemeAbandoned && usesScheme(message.cmd)) sendByScheme(message);
    else sendByMessage(message);
  }

  Object.defineProperty(bridge, 'post', { value: post, enumerable: true });
})();
