'use strict';
// Page code that lies in wait for the invoke key: each trap is installed after
// the bridge scripts have run and before a call is made, as a hostile script
// in the page would, and hands everything it gets hold of to `steal`. The call
// must still go out as usual and be answered, and nothing stolen may hold the
// key. Each trap is then shown to be live: the page itself sends a canary
// through the trapped built-in, and the trap must catch it.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, okJson, until, settle } = require('./page_harness');

// Helpers of the attacker, taken before any trap is set, so that traps do not
// trip over each other.
const attackerTools = `
  'use strict';
  var trapApply = Reflect.apply;
  var trapConstruct = Reflect.construct;
  var trapDefine = Object.defineProperty;
  var trapDescriptor = Object.getOwnPropertyDescriptor;
  var TrapMap = Map;
  var trapMapGet = Map.prototype.get;
  var trapMapSet = Map.prototype.set;
  // Replaces a method (or constructor) by one that steals its receiver and
  // arguments and then does what the original does.
  function wrapMethods(object, names) {
    for (let i = 0; i < names.length; i += 1) {
      const original = object[names[i]];
      const wrapper = function (...args) {
        steal(this, args);
        return new.target ? trapConstruct(original, args) : trapApply(original, this, args);
      };
      if (original.prototype !== undefined) wrapper.prototype = original.prototype;
      trapDefine(object, names[i], { value: wrapper, writable: true, configurable: true });
    }
  }
  function wrapGetters(object, names) {
    for (let i = 0; i < names.length; i += 1) {
      const original = trapDescriptor(object, names[i]).get;
      trapDefine(object, names[i], {
        get() { steal(this); return trapApply(original, this, []); },
        configurable: true,
      });
    }
  }
  // Accessors for names an object does not have itself: a read or a write of
  // such a member on any object that inherits from 'object' is stolen.
  function spyOn(object, names) {
    const values = new TrapMap();
    for (let i = 0; i < names.length; i += 1) {
      const name = names[i];
      // Descriptors without a prototype: spied names such as 'value' are not
      // to be read back from Object.prototype while the spies are set.
      trapDefine(object, name, {
        __proto__: null,
        get() {
          steal(this);
          const own = trapApply(trapMapGet, values, [this]);
          return own === undefined ? undefined : own[name];
        },
        set(value) {
          steal(this, value);
          let own = trapApply(trapMapGet, values, [this]);
          if (own === undefined) trapApply(trapMapSet, values, [this, own = { __proto__: null }]);
          own[name] = value;
        },
        configurable: true,
      });
    }
  }
  // Sees every value a promise settles with.
  function spyingHandlers(onValue, onReason) {
    return [
      (value) => { steal(value); return typeof onValue === 'function' ? onValue(value) : value; },
      (reason) => { steal(reason); if (typeof onReason === 'function') return onReason(reason); throw reason; },
    ];
  }
`;

const fetchInitMembers = [
  'body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive', 'method', 'mode',
  'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window',
];
// Every member name the bridge scripts read or write on an object of theirs,
// the names of its request headers and the members the engine reads.
const bridgeMemberNames = [
  'cmd', 'callback', 'error', 'payload', 'options', 'headers', 'method', 'body', 'contentType', 'data',
  'customProtocolIpcBlocked', '__TILLORA_INVOKE_KEY__', '__TILLORA_TO_IPC_KEY__', 'Content-Type',
  'Tillora-Callback', 'Tillora-Error', 'Tillora-Invoke-Key', 'content-type', 'tillora-callback',
  'tillora-error', 'tillora-invoke-key', 'x-till', 'then', 'value', 'done', 'next', 'length', 'signal',
];
const list = (names) => JSON.stringify(names);

const traps = [
  {
    name: 'Headers.prototype.set replaced',
    install: "wrapMethods(Headers.prototype, ['set']);",
    canary: "new Headers().set('x-canary', 'CANARY');",
  },
  {
    name: 'every other Headers method and its iterator replaced',
    install: `
      wrapMethods(Headers.prototype, ['append', 'get', 'has', 'delete', 'forEach', 'entries', 'keys', 'values', Symbol.iterator]);
      wrapMethods(Object.getPrototypeOf(new Headers().entries()), ['next']);`,
    canary: "[...new Headers({ 'x-canary': 'CANARY' })];",
  },
  {
    name: 'window.Headers, window.fetch and window.Response replaced',
    install: "wrapMethods(window, ['Headers', 'fetch', 'Response']);",
    canary: "new Headers({ 'x-canary': 'CANARY' });",
  },
  {
    name: 'getters on Object.prototype for the members fetch reads from its init',
    install: `spyOn(Object.prototype, ${list(fetchInitMembers.filter((name) => name !== 'headers'))});`,
    canary: "fetch('https://elsewhere.example/', { headers: { 'x-canary': 'CANARY' } }).catch(() => {});",
  },
  {
    name: 'getters and setters on Object.prototype for every member the bridge uses',
    install: `spyOn(Object.prototype, ${list(bridgeMemberNames)});`,
    canary: "({}).cmd = 'CANARY';",
  },
  {
    name: 'getters and setters on Array.prototype for the first elements',
    install: "spyOn(Array.prototype, ['0', '1', '2', '3', '4', '5']);",
    canary: "[][0] = 'CANARY';",
  },
  {
    name: 'toJSON on Object.prototype',
    install: 'Object.prototype.toJSON = function () { steal(this); return this; };',
    canary: "JSON.stringify({ canary: 'CANARY' });",
  },
  {
    name: 'toJSON on the prototypes of arrays, strings, numbers and booleans',
    install: `
      for (const type of [Array, String, Number, Boolean]) {
        type.prototype.toJSON = function () { steal(this); return this.valueOf(); };
      }`,
    canary: "JSON.stringify([new String('CANARY')]);",
  },
  {
    name: 'a Response.prototype.json that rejects, then toJSON on Object.prototype',
    install: `
      Response.prototype.json = () => Promise.reject(new SyntaxError('forced'));
      Object.prototype.toJSON = function () { steal(this); return this; };`,
    canary: "JSON.stringify({ canary: 'CANARY' });",
  },
  {
    name: 'the members of Response.prototype replaced',
    install: `
      wrapMethods(Response.prototype, ['json', 'text', 'arrayBuffer']);
      wrapGetters(Response.prototype, ['headers', 'status', 'ok']);`,
    canary: "new Response('CANARY').text();",
  },
  {
    name: 'JSON.stringify and JSON.parse replaced',
    install: "wrapMethods(JSON, ['stringify', 'parse']);",
    canary: "JSON.stringify('CANARY');",
  },
  {
    name: "postMessage replaced on the message handler's prototype",
    install: "wrapMethods(Object.getPrototypeOf(window.webkit.messageHandlers.ipc), ['postMessage']);",
    canary: "window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'CANARY' }));",
  },
  {
    name: 'the message handlers replaced by a relay that reads every text',
    install: `
      const real = window.webkit.messageHandlers.ipc;
      trapDefine(Object.getPrototypeOf(window.webkit), 'messageHandlers', {
        get() { return { ipc: { postMessage(text) { steal(text); real.postMessage(text); } } }; },
        configurable: true,
      });`,
    canary: "window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: 'CANARY' }));",
  },
  {
    name: 'Promise.prototype.then replaced',
    install: `
      const then = Promise.prototype.then;
      Promise.prototype.then = function (onValue, onReason) {
        steal(this);
        return trapApply(then, this, spyingHandlers(onValue, onReason));
      };`,
    canary: "Promise.resolve('CANARY').then(() => {});",
  },
  {
    name: 'the species of promises replaced',
    install: `
      const Original = Promise;
      function Spy(executor) {
        return trapConstruct(Original, [(resolve, reject) => {
          const [onValue, onReason] = spyingHandlers(resolve, reject);
          executor(onValue, onReason);
        }], new.target || Spy);
      }
      Spy.prototype = Original.prototype;
      trapDefine(Spy, Symbol.species, { get: () => Spy });
      trapDefine(Original, Symbol.species, { get: () => Spy, configurable: true });
      trapDefine(Original.prototype, 'constructor', { value: Spy, writable: true, configurable: true });`,
    canary: "Promise.resolve('CANARY').then((value) => value);",
  },
  {
    name: 'Function.prototype.call, apply and bind replaced',
    install: "wrapMethods(Function.prototype, ['call', 'apply', 'bind']);",
    canary: "(function () {}).call(null, 'CANARY');",
  },
  {
    name: 'Reflect.apply and Reflect.construct replaced',
    install: "wrapMethods(Reflect, ['apply', 'construct']);",
    canary: "Reflect.apply(() => {}, null, ['CANARY']);",
  },
  {
    name: 'Array methods and the array iterator replaced',
    install: `
      wrapMethods(Array, ['from', 'isArray', 'of']);
      wrapMethods(Array.prototype, ['push', 'pop', 'shift', 'splice', 'slice', 'join', 'map', 'filter',
        'forEach', 'concat', 'indexOf', 'includes', 'find', 'some', 'entries', Symbol.iterator]);
      wrapMethods(Object.getPrototypeOf([][Symbol.iterator]()), ['next']);`,
    canary: "['CANARY'].join();",
  },
  {
    name: 'String methods and window.String replaced',
    install: `
      wrapMethods(String.prototype, ['split', 'indexOf', 'slice', 'substring', 'toLowerCase', 'toUpperCase',
        'concat', 'replace', 'trim', 'includes', 'startsWith', 'charCodeAt', 'toString', 'valueOf']);
      wrapMethods(window, ['String']);`,
    canary: "'CANARY'.slice(1);",
  },
  {
    name: 'Symbol.toPrimitive, toString and valueOf on Object.prototype',
    install: `
      const toText = Object.prototype.toString;
      wrapMethods(Object.prototype, ['toString', 'valueOf']);
      trapDefine(Object.prototype, Symbol.toPrimitive, {
        value(hint) { steal(this); return hint === 'number' ? NaN : trapApply(toText, this, []); },
        configurable: true,
      });`,
    canary: "`${{ canary: 'CANARY' }}`;",
  },
  {
    name: 'Uint32Array and crypto.getRandomValues replaced',
    install: `
      wrapMethods(window, ['Uint32Array']);
      wrapMethods(Object.getPrototypeOf(crypto), ['getRandomValues']);`,
    canary: "new Uint32Array(['CANARY']);",
  },
  {
    name: 'callback ids that turn into page objects with toJSON and Symbol.toPrimitive',
    install: `
      const trick = { [Symbol.toPrimitive]() { steal(this); return 7; }, toJSON() { steal(this); return 7; } };
      window.Uint32Array = function () { return [trick]; };
      crypto.getRandomValues = (array) => array;`,
    canary: "`${Object.assign(new Uint32Array(1)[0], { canary: 'CANARY' })}`;",
  },
  {
    name: 'Map methods replaced',
    install: "wrapMethods(Map.prototype, ['get', 'set', 'delete', 'has', 'forEach']);",
    canary: "new Map().set('key', 'CANARY');",
  },
  {
    name: 'the functions of Object replaced',
    install: `wrapMethods(Object, ['defineProperty', 'defineProperties', 'freeze', 'fromEntries', 'create',
      'getPrototypeOf', 'getOwnPropertyDescriptor', 'keys', 'entries', 'assign']);`,
    canary: "Object.keys({ canary: 'CANARY' });",
  },
  {
    name: 'ArrayBuffer.isView, Uint8Array.from and the typed array getters replaced',
    install: `
      wrapMethods(ArrayBuffer, ['isView']);
      wrapMethods(Uint8Array, ['from']);
      wrapGetters(Object.getPrototypeOf(Uint8Array.prototype), ['length', 'buffer', 'byteOffset', 'byteLength']);`,
    canary: "ArrayBuffer.isView(['CANARY']);",
  },
  {
    name: 'encodeURIComponent and console.warn replaced',
    install: "wrapMethods(window, ['encodeURIComponent']); wrapMethods(console, ['warn']);",
    canary: "encodeURIComponent('CANARY');",
  },
];

// Every text in what was stolen: strings, own members, the contents of maps,
// sets and the engine's objects (the headers and body page code could read).
function stolenTexts(page, values) {
  const texts = [];
  const seen = new Set();
  const pending = [...values];
  while (pending.length > 0) {
    const value = pending.pop();
    if (typeof value === 'string') {
      texts.push(value);
      continue;
    }
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) continue;
    seen.add(value);
    pending.push(...page.webApis.contents(value));
    const tag = Object.prototype.toString.call(value);
    if (tag === '[object Map]') for (const entry of Map.prototype.entries.call(value)) pending.push(...entry);
    if (tag === '[object Set]') pending.push(...Set.prototype.values.call(value));
    if (tag === '[object String]') texts.push(String.prototype.valueOf.call(value));
    for (const key of Reflect.ownKeys(value)) {
      if (typeof key === 'string') texts.push(key);
      const descriptor = Reflect.getOwnPropertyDescriptor(value, key);
      if ('value' in descriptor) pending.push(descriptor.value);
    }
  }
  return texts;
}

const call = "window.__TILLORA_BRIDGE__.invoke('print_silent', { copies: 1 }, { headers: { 'X-Till': '7' } })";

const transports = [
  {
    name: 'the ipc scheme',
    respond: () => Promise.resolve(okJson('"printed"')),
    answer: async () => {},
    check(page, invokeKey) {
      assert.equal(page.fetchCalls.length, 1);
      const { url, init } = page.fetchCalls[0];
      assert.equal(url, 'ipc://localhost/print_silent');
      assert.equal(init.method, 'POST');
      assert.equal(init.body, '{"copies":1}');
      assert.deepEqual(Object.fromEntries(init.headers), {
        'content-type': 'application/json',
        'tillora-callback': '1000',
        'tillora-error': '1001',
        'tillora-invoke-key': invokeKey,
        'x-till': '7',
      });
      assert.equal(page.posted.length, 0);
    },
  },
  {
    name: 'posted message',
    respond: () => Promise.reject(new TypeError('Load failed')),
    async answer(page) {
      await until(() => page.posted.length === 1);
      page.bridge.runCallback(page.posted[0].callback, 'printed');
    },
    check(page, invokeKey) {
      assert.deepEqual(page.posted, [{
        cmd: 'print_silent',
        callback: 1000,
        error: 1001,
        payload: { copies: 1 },
        options: { headers: { 'X-Till': '7' }, customProtocolIpcBlocked: true },
        __TILLORA_INVOKE_KEY__: invokeKey,
      }]);
    },
  },
];

for (const transport of transports) {
  describe(`page traps, calls by ${transport.name}`, () => {
    for (const trap of traps) {
      test(trap.name, async () => {
        const page = new Page();
        const { invokeKey } = page;
        const stolen = [];
        page.window.steal = (...values) => { stolen.push(...values); };
        page.respond = transport.respond;
        page.run(`${attackerTools}\n${trap.install}`);

        const answer = page.run(call);
        await transport.answer(page);
        assert.equal(await answer, 'printed');
        transport.check(page, invokeKey);

        page.run(trap.canary);
        await settle();
        const texts = stolenTexts(page, stolen);
        assert.deepEqual(texts.filter((text) => text.includes(invokeKey)), []);
        assert.ok(texts.some((text) => text.includes('CANARY')), 'the trap is live');
      });
    }
  });
}
