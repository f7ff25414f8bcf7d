'use strict';
// The web engine's objects a page sees (fetch, Headers, Response, crypto, the
// script-message handler, console), built in the page's own script realm.
// Their prototypes end in the page's Object.prototype and they make the same
// property lookups the engine makes (fetch's init members, the iterator of a
// headers init, ToString of header values, `then` when a promise is resolved
// with an object), so a getter, toJSON or replaced method that page code
// installs sees exactly what it would see in the shell. The models' own
// bookkeeping lives outside the page realm, where no page code reaches it.
const vm = require('node:vm');
const { names } = require('./rendered_scripts');

// Fetch reads its init dictionary's members in this order (sorted by name).
const requestInitMembers = [
  'body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode',
  'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window',
];
const stringMembers = new Set([
  'cache', 'credentials', 'duplex', 'integrity', 'method', 'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy',
]);
const headerName = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

function isBinary(value) {
  return ArrayBuffer.isView(value) || Object.prototype.toString.call(value) === '[object ArrayBuffer]';
}

function bytesOfBinary(value) {
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  return new Uint8Array(value);
}

// The conversion to a ByteString: ToString, which runs the value's own
// Symbol.toPrimitive, toString or valueOf when it is an object.
function byteString(value) {
  if (typeof value === 'symbol') throw new TypeError('a symbol is not a ByteString');
  const text = String(value);
  for (let i = 0; i < text.length; i += 1) {
    if (text.charCodeAt(i) > 0xff) throw new TypeError(`not a ByteString: ${text}`);
  }
  return text;
}

// The steps of the iteration protocol, as the engine takes them: the iterator
// method and `next` are looked up on the objects, so replaced ones run.
function iterate(iterable, method) {
  const iterator = Reflect.apply(method, iterable, []);
  const next = iterator.next;
  const items = [];
  for (;;) {
    const result = Reflect.apply(next, iterator, []);
    if (result.done) return items;
    items.push(result.value);
  }
}

// A HeadersInit: a sequence of name/value pairs when the object has an
// iterator method (a Headers object included), otherwise a record.
function headersInitList(init) {
  if (init === null || (typeof init !== 'object' && typeof init !== 'function')) {
    throw new TypeError('headers must be an object');
  }
  const method = init[Symbol.iterator];
  if (method !== undefined && method !== null) {
    return iterate(init, method).map((pair) => {
      if (pair === null || typeof pair !== 'object') throw new TypeError('a header must be a pair');
      const items = iterate(pair, pair[Symbol.iterator]);
      if (items.length !== 2) throw new TypeError('a header must be a pair');
      return [byteString(items[0]), byteString(items[1])];
    });
  }
  const list = [];
  for (const key of Reflect.ownKeys(init)) {
    const descriptor = Reflect.getOwnPropertyDescriptor(init, key);
    if (descriptor !== undefined && descriptor.enumerable) list.push([byteString(key), byteString(init[key])]);
  }
  return list;
}

function installWebApis(context, host) {
  const inner = vm.runInContext(`({
    ObjectPrototype: Object.prototype,
    IteratorPrototype: Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())),
    Promise,
    ArrayBuffer,
    parseJson: JSON.parse,
    wrap: (impl) => function (...args) { return impl(this, args, new.target); },
    result: (value, done) => ({ value, done }),
    pair: (first, second) => [first, second],
  })`, context);
  const global = vm.runInContext('globalThis', context);

  // A function of the page realm; impl gets the receiver, the arguments as an
  // array of this realm and new.target.
  function pageFunction(impl) {
    return inner.wrap((self, args, newTarget) => {
      const copy = [];
      for (let i = 0; i < args.length; i += 1) copy.push(args[i]);
      return impl(self, copy, newTarget);
    });
  }

  function pageObject(prototype, { methods = {}, getters = {} } = {}) {
    const object = Object.create(prototype);
    for (const key of Reflect.ownKeys(methods)) {
      Object.defineProperty(object, key, { value: pageFunction(methods[key]), writable: true, enumerable: true, configurable: true });
    }
    for (const key of Reflect.ownKeys(getters)) {
      Object.defineProperty(object, key, { get: pageFunction(getters[key]), enumerable: true, configurable: true });
    }
    return object;
  }

  function pageClass(name, construct, members) {
    const prototype = pageObject(inner.ObjectPrototype, members);
    const constructor = pageFunction((self, args, newTarget) => {
      if (newTarget === undefined) throw new TypeError(`${name} must be called with new`);
      construct(self, args);
      return self;
    });
    Object.defineProperty(constructor, 'prototype', { value: prototype });
    Object.defineProperty(prototype, 'constructor', { value: constructor, writable: true, configurable: true });
    Object.defineProperty(global, name, { value: constructor, writable: true, configurable: true });
    return constructor;
  }

  function settled(work) {
    return new inner.Promise((resolve, reject) => {
      Promise.resolve().then(work).then(resolve, reject);
    });
  }

  // Headers: a list of lower-case names and values, read in sorted order.
  const headerLists = new WeakMap();
  const listOf = (self) => {
    const list = headerLists.get(self);
    if (list === undefined) throw new TypeError('not a Headers object');
    return list;
  };
  const normalName = (name) => {
    const text = byteString(name);
    if (!headerName.test(text)) throw new TypeError(`invalid header name: ${text}`);
    return text.toLowerCase();
  };
  const normalValue = (value) => {
    const text = byteString(value).trim();
    if (/[\0\r\n]/.test(text)) throw new TypeError('invalid header value');
    return text;
  };
  const sortedAndCombined = (list) => {
    const names = [...new Set(list.map(([name]) => name))].sort();
    return names.map((name) => [name, list.filter(([n]) => n === name).map(([, v]) => v).join(', ')]);
  };
  const append = (list, name, value) => list.push([normalName(name), normalValue(value)]);
  const remove = (list, name) => {
    const lower = normalName(name);
    for (let i = list.length - 1; i >= 0; i -= 1) if (list[i][0] === lower) list.splice(i, 1);
  };

  const iteratorPrototype = pageObject(inner.IteratorPrototype, {
    methods: {
      next(self) {
        const state = headerIterators.get(self);
        if (state === undefined) throw new TypeError('not a Headers iterator');
        const pairs = sortedAndCombined(listOf(state.headers));
        if (state.index >= pairs.length) return inner.result(undefined, true);
        const [name, value] = pairs[state.index];
        state.index += 1;
        const item = state.kind === 'keys' ? name : state.kind === 'values' ? value : inner.pair(name, value);
        return inner.result(item, false);
      },
    },
  });
  const headerIterators = new WeakMap();
  const iteratorOf = (kind) => (self) => {
    listOf(self);
    const iterator = Object.create(iteratorPrototype);
    headerIterators.set(iterator, { headers: self, kind, index: 0 });
    return iterator;
  };
  const entries = iteratorOf('entries');

  const Headers = pageClass('Headers', (self, [init]) => {
    const list = [];
    headerLists.set(self, list);
    if (init !== undefined) for (const [name, value] of headersInitList(init)) append(list, name, value);
  }, {
    methods: {
      append: (self, [name, value]) => { append(listOf(self), name, value); },
      delete: (self, [name]) => { remove(listOf(self), name); },
      get(self, [name]) {
        const lower = normalName(name);
        const pair = sortedAndCombined(listOf(self)).find(([n]) => n === lower);
        return pair === undefined ? null : pair[1];
      },
      has: (self, [name]) => listOf(self).some(([n]) => n === normalName(name)),
      set(self, [name, value]) {
        const list = listOf(self);
        remove(list, name);
        append(list, name, value);
      },
      forEach(self, [callback, thisArg]) {
        if (typeof callback !== 'function') throw new TypeError('forEach needs a function');
        for (const [name, value] of sortedAndCombined(listOf(self))) Reflect.apply(callback, thisArg, [value, name, self]);
      },
      entries,
      keys: iteratorOf('keys'),
      values: iteratorOf('values'),
    },
  });
  Object.defineProperty(Headers.prototype, Symbol.iterator, {
    value: Headers.prototype.entries, writable: true, configurable: true,
  });
  const newHeaders = (list) => {
    const headers = Object.create(Headers.prototype);
    headerLists.set(headers, list.map(([name, value]) => [normalName(name), normalValue(value)]));
    return headers;
  };

  // Response: a status, headers and a body that is read once.
  const responses = new WeakMap();
  const responseOf = (self) => {
    const state = responses.get(self);
    if (state === undefined) throw new TypeError('not a Response');
    return state;
  };
  const consume = (self) => {
    const state = responseOf(self);
    if (state.used) throw new TypeError('body already read');
    state.used = true;
    return state.bytes;
  };
  const Response = pageClass('Response', (self, [body, init]) => {
    const bytes = body === undefined || body === null ? new Uint8Array()
      : isBinary(body) ? new Uint8Array(bytesOfBinary(body)) : new TextEncoder().encode(String(body));
    const status = init === undefined ? 200 : Number(init.status ?? 200);
    const headerInit = init === undefined ? undefined : init.headers;
    const headers = newHeaders(headerInit === undefined ? [] : headersInitList(headerInit));
    responses.set(self, { status, headers, bytes, used: false });
  }, {
    getters: {
      headers: (self) => responseOf(self).headers,
      status: (self) => responseOf(self).status,
      ok: (self) => responseOf(self).status >= 200 && responseOf(self).status < 300,
    },
    methods: {
      text: (self) => settled(() => new TextDecoder().decode(consume(self))),
      json: (self) => settled(() => inner.parseJson(new TextDecoder().decode(consume(self)))),
      arrayBuffer: (self) => settled(() => {
        const bytes = consume(self);
        const buffer = new inner.ArrayBuffer(bytes.length);
        new Uint8Array(buffer).set(bytes);
        return buffer;
      }),
    },
  });
  // An answer the test gives as a Response of its own, as the page would receive it.
  const pageResponse = async (answer) => {
    const bytes = new Uint8Array(await answer.arrayBuffer());
    const response = Object.create(Response.prototype);
    responses.set(response, { status: answer.status, headers: newHeaders([...answer.headers]), bytes, used: false });
    return response;
  };

  // fetch reads the members of its init object by name, each converted as it is read.
  function requestOf(init) {
    const request = { method: 'GET', body: undefined, headerList: [] };
    if (init === undefined || init === null) return request;
    if (typeof init !== 'object' && typeof init !== 'function') throw new TypeError('init must be an object');
    for (const member of requestInitMembers) {
      const value = init[member];
      if (value === undefined) continue;
      if (member === 'headers') request.headerList = headersInitList(value);
      else if (member === 'body') request.body = value === null || isBinary(value) ? value : String(value);
      else if (stringMembers.has(member)) request[member] = byteString(value);
      else if ((member === 'signal' || member === 'window') && value !== null) throw new TypeError(`${member} is not modelled`);
    }
    return request;
  }

  global.fetch = pageFunction((_self, [input, init]) => {
    let request;
    try {
      request = requestOf(init);
      request.url = String(input);
    } catch (reason) {
      return settled(() => { throw reason; });
    }
    const call = {
      url: request.url,
      init: { method: request.method, body: request.body, headers: new globalThis.Headers(request.headerList), headerList: request.headerList },
    };
    host.fetchCalls.push(call);
    return settled(async () => pageResponse(await host.respond(call.url, call.init)));
  });

  let nextId = 1000;
  const crypto = pageObject(pageObject(inner.ObjectPrototype, {
    methods: {
      getRandomValues(self, [array]) {
        if (self !== crypto) throw new TypeError('getRandomValues needs the crypto object');
        // A test may queue the values to hand out next, repeats included.
        if (host.randomValues && host.randomValues.length) {
          array[0] = host.randomValues.shift();
          return array;
        }
        array[0] = nextId;
        nextId += 1;
        return array;
      },
    },
  }));
  global.crypto = crypto;

  // The script-message handler: its postMessage lives on its prototype, where
  // page code can replace it; window.webkit itself cannot be replaced.
  const handler = pageObject(pageObject(inner.ObjectPrototype, {
    methods: {
      postMessage(self, [text]) {
        if (self !== handler) throw new TypeError('postMessage needs a message handler');
        // The bridge posts text only; anything else would be cloned.
        if (typeof text !== 'string') throw new TypeError('the model takes text only');
        host.posted.push(JSON.parse(text));
      },
    },
  }));
  const messageHandlers = Object.create(inner.ObjectPrototype);
  Object.defineProperty(messageHandlers, names.message_handler, { value: handler, enumerable: true });
  const webkit = Object.create(pageObject(inner.ObjectPrototype, { getters: { messageHandlers: () => messageHandlers } }));
  Object.defineProperty(global, 'webkit', { value: webkit, enumerable: true });

  // What page code could read out of an engine object it holds: its headers,
  // body and the headers an iterator walks.
  function contents(value) {
    const list = headerLists.get(value);
    if (list !== undefined) return list.flat();
    const response = responses.get(value);
    if (response !== undefined) return [response.headers, new TextDecoder().decode(response.bytes)];
    const iterator = headerIterators.get(value);
    if (iterator !== undefined) return [iterator.headers];
    return [];
  }

  global.console = pageObject(inner.ObjectPrototype, {
    methods: {
      warn: (_self, args) => { host.warnings.push(args); },
      log() {},
      error() {},
    },
  });
  return { contents };
}

module.exports = { installWebApis };
