// Sends calls to the shell: first as a request on the ipc scheme, and by posted
// message once that scheme has failed in this page. The shell renders the
// placeholders once at start; the name placeholders stand for the names it
// shares with this script, kept in its list of shared names.
(function () {
  'use strict';
  // Every built-in a call's path uses is taken here, before any page script
  // runs, and is applied directly: a method, getter, setter, toJSON or
  // prototype that page code installs later must not see the calls, which
  // carry the invoke key. So the key only ever sits in this script's closures,
  // in objects without a prototype, and in the final text handed to the
  // message handler.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const getter = (prototype, name) => uncurry(Object.getOwnPropertyDescriptor(prototype, name).get);
  const fetch = window.fetch.bind(window);
  const Headers = window.Headers;
  const headersForEach = uncurry(Headers.prototype.forEach);
  const headersGet = uncurry(Headers.prototype.get);
  const responseHeaders = getter(window.Response.prototype, 'headers');
  const responseJson = uncurry(window.Response.prototype.json);
  const responseText = uncurry(window.Response.prototype.text);
  const responseArrayBuffer = uncurry(window.Response.prototype.arrayBuffer);
  const promiseThen = uncurry(Promise.prototype.then);
  const stringify = JSON.stringify;
  const toText = String;
  const textIndexOf = uncurry(String.prototype.indexOf);
  const textSlice = uncurry(String.prototype.slice);
  const { ArrayBuffer, Map, Uint8Array } = window;
  const isArray = Array.isArray;
  const arrayFrom = Array.from;
  const objectFromEntries = Object.fromEntries;
  const isView = ArrayBuffer.isView;
  const typedArrayLength = getter(Object.getPrototypeOf(Uint8Array.prototype), 'length');
  const uint8ArrayFrom = Uint8Array.from.bind(Uint8Array);
  const postToShell = window.ipc.postMessage;

  const bridge = window.__NAME_bridge_object__;
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  // Only closures of this script see the key; no object the page can reach holds it.
  const invokeKey = __TEMPLATE_invoke_key__;
  // A string's JSON text: no toJSON is looked up for a primitive.
  const invokeKeyJson = stringify(invokeKey);
  // Lower case, as the caller's headers come out of a Headers object.
  const bridgeHeaderNames = { __proto__: null, 'content-type': true, '__LOWERCASE_callback_header__': true, '__LOWERCASE_error_header__': true, '__LOWERCASE_invoke_key_header__': true };

  let schemeAbandoned = false;

  function usesScheme(cmd) {
    return osName !== 'android' || cmd === fetchChannelDataCommand;
  }

  function readBody(response, headers) {
    const type = headersGet(headers, 'Content-Type') || '';
    const comma = textIndexOf(type, ',');
    const contentType = comma < 0 ? type : textSlice(type, 0, comma);
    if (contentType === 'application/json') return responseJson(response);
    if (contentType === 'text/plain') return responseText(response);
    return responseArrayBuffer(response);
  }

  // The request headers as a record without a prototype: fetch reads a record
  // by its own properties, where a Headers object would be read through the
  // iterator its prototype offers. The caller's headers come first, then the
  // four of the bridge, which override caller headers of the same name.
  function requestHeaders(callerHeaders, contentType, callback, error) {
    const record = { __proto__: null };
    // No headers, as an absent member is: `null` is what a page writes for "none".
    if (callerHeaders != null) {
      headersForEach(new Headers(callerHeaders), (value, name) => {
        if (!bridgeHeaderNames[name]) record[name] = value;
      });
    }
    record['Content-Type'] = contentType;
    record['__NAME_callback_header__'] = toText(callback);
    record['__NAME_error_header__'] = toText(error);
    record['__NAME_invoke_key_header__'] = invokeKey;
    return record;
  }

  function sendByScheme(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = processIpcMessage(payload);
    const init = {
      __proto__: null,
      method: 'POST',
      body: data,
      headers: requestHeaders(options && options.headers, contentType, callback, error),
    };
    const fallBack = (reason) => {
      if (!schemeAbandoned) {
        schemeAbandoned = true;
        // Looked up when used: page code may collect what the bridge says,
        // and the warning carries nothing of the call.
        console.warn('[TILLORA] The ipc scheme failed; calls go by posted message until the page reloads.', reason);
      }
      sendByMessage(message);
    };
    // Handlers go on through the captured then and return nothing, so no value
    // of theirs is looked at for a then of its own.
    promiseThen(fetch(bridge.convertFileSrc(cmd, '__NAME_scheme__'), init), (response) => {
      const headers = responseHeaders(response);
      const id = headersGet(headers, '__NAME_response_header__') === 'ok' ? callback : error;
      // The callback runs outside the failure branch: a page callback that
      // throws must not make the call go out a second time.
      promiseThen(readBody(response, headers), (value) => {
        bridge.__NAME_run_callback_entry__(id, value);
      }, fallBack);
    }, fallBack);
  }

  // A posted message is JSON text, so raw bytes travel as an array of byte values.
  function byteValuesJson(data) {
    const bytes = isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data);
    const count = typedArrayLength(bytes);
    let text = '[';
    for (let i = 0; i < count; i += 1) text += (i === 0 ? '' : ',') + bytes[i];
    return text + ']';
  }

  function postedPayloadJson(payload) {
    const { contentType, data } = processIpcMessage(payload);
    return contentType === 'application/json' ? data : byteValuesJson(data);
  }

  // One member of the posted text; a value with no JSON text is left out, as
  // JSON.stringify leaves out an undefined member.
  function member(text, name, json) {
    if (json === undefined) return text;
    return `${text}${text === '{' ? '' : ','}"${name}":${json}`;
  }

  // The page's own values are turned into JSON text one by one, where the
  // page's toJSON may see only them; the key is spliced in as text last.
  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    let text = '{';
    text = member(text, 'cmd', stringify(cmd));
    text = member(text, 'callback', stringify(callback));
    text = member(text, 'error', stringify(error));
    text = member(text, 'payload', postedPayloadJson(payload));
    text = member(text, 'options', stringify({ __proto__: null, ...options, customProtocolIpcBlocked: schemeAbandoned }));
    text = member(text, '__NAME_invoke_key_field__', invokeKeyJson);
    postToShell(`${text}}`);
  }

  function post(message) {
    if (!schemeAbandoned && usesScheme(message.cmd)) sendByScheme(message);
    else sendByMessage(message);
  }

  Object.defineProperty(bridge, 'post', { value: post, enumerable: true });
})();
