// Encodes a call's payload for the request body. Inserted into the bridge
// template as a function expression, so this file holds exactly one function.
// The built-ins it names (isArray, isView, uint8ArrayFrom, stringify,
// objectFromEntries, arrayFrom, ArrayBuffer, Map, Uint8Array) are the ones the
// template took before any page script ran.
function processIpcMessage(payload) {
  // An Array goes as bytes: handed to fetch as it is, it would be sent as the
  // text of its comma-joined elements.
  if (isArray(payload)) {
    return { contentType: 'application/octet-stream', data: uint8ArrayFrom(payload) };
  }
  if (payload instanceof ArrayBuffer || isView(payload)) {
    return { contentType: 'application/octet-stream', data: payload };
  }
  const data = stringify(payload, (_key, value) => {
    if (value instanceof Map) return objectFromEntries(value);
    if (value instanceof Uint8Array) return arrayFrom(value);
    if (value instanceof ArrayBuffer) return arrayFrom(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value.__TILLORA_TO_IPC_KEY__ === 'function') {
      return value.__TILLORA_TO_IPC_KEY__();
    }
    return value;
  });
  return { contentType: 'application/json', data };
}
