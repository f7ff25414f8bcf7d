// Encodes a call's payload for the request body. Inserted into the bridge
// template as a function expression, so this file holds exactly one function.
function processIpcMessage(payload) {
  // An Array goes as bytes: handed to fetch as it is, it would be sent as the
  // text of its comma-joined elements.
  if (Array.isArray(payload)) {
    return { contentType: 'application/octet-stream', data: Uint8Array.from(payload) };
  }
  if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
    return { contentType: 'application/octet-stream', data: payload };
  }
  const data = JSON.stringify(payload, (_key, value) => {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value.__TILLORA_TO_IPC_KEY__ === 'function') {
      return value.__TILLORA_TO_IPC_KEY__();
    }
    return value;
  });
  return { contentType: 'application/json', data };
}
