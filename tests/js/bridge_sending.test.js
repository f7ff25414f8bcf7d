'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, okJson, until, settle, bytesOf } = require('./page_harness');

describe('payload encoding over the ipc scheme', () => {
  const raw = 'application/octet-stream';
  const json = 'application/json';
  const cases = [
    { name: 'ArrayBuffer', payload: 'new Uint8Array([1, 2, 3]).buffer', type: raw, bytes: [1, 2, 3] },
    { name: 'Uint8Array', payload: 'new Uint8Array([4, 5])', type: raw, bytes: [4, 5] },
    { name: 'other typed array', payload: 'new Uint16Array([0x0102])', type: raw, bytes: [2, 1] },
    { name: 'view into part of a buffer', payload: 'new Uint8Array([9, 1, 2, 9]).subarray(1, 3)', type: raw, bytes: [1, 2] },
    { name: 'plain Array', payload: '[1, 2, 255]', type: raw, bytes: [1, 2, 255] },
    { name: 'no payload', payload: 'undefined', type: json, body: '{}' },
    { name: 'object', payload: '({ copies: 1, note: "x" })', type: json, body: '{"copies":1,"note":"x"}' },
    { name: 'text', payload: '"receipt"', type: json, body: '"receipt"' },
    {
      name: 'Map, nested Map and nested Uint8Array',
      payload: 'new Map([["a", 1], ["b", new Map([["c", new Uint8Array([1, 2])]])]])',
      type: json,
      body: '{"a":1,"b":{"c":[1,2]}}',
    },
    { name: 'nested ArrayBuffer', payload: '({ buf: new Uint8Array([7, 8]).buffer })', type: json, body: '{"buf":[7,8]}' },
    {
      name: 'serialisation hook, nested and at the top',
      payload: '({ item: { __TILLORA_TO_IPC_KEY__() { return { sku: this.sku }; }, sku: 42, secret: 1 } })',
      type: json,
      body: '{"item":{"sku":42}}',
    },
    { name: 'serialisation hook at the top', payload: '({ __TILLORA_TO_IPC_KEY__: () => "as-ipc" })', type: json, body: '"as-ipc"' },
  ];

  for (const { name, payload, type, bytes, body } of cases) {
    test(name, async () => {
      const page = new Page();
      await page.run(`window.__TILLORA_BRIDGE__.invoke('cmd', ${payload})`);
      const { init } = page.fetchCalls[0];
      assert.equal(init.method, 'POST');
      assert.equal(init.headers.get('Content-Type'), type);
      if (bytes) assert.deepEqual(bytesOf(init.body), bytes);
      else assert.equal(init.body, body);
    });
  }
});

describe('request headers', () => {
  test('caller headers come first, then the four of the bridge in order', async () => {
    const page = new Page();
    await page.run("window.__TILLORA_BRIDGE__.invoke('print_silent', {}, { headers: [['X-Till', '7'], ['X-Lane', '2']] })");
    assert.deepEqual(page.fetchCalls[0].init.headerList, [
      ['x-lane', '2'],
      ['x-till', '7'],
      ['Content-Type', 'application/json'],
      ['Tillora-Callback', '1000'],
      ['Tillora-Error', '1001'],
      ['Tillora-Invoke-Key', page.invokeKey],
    ]);
  });

  test('caller headers given as a Headers object or a record are kept', async () => {
    const page = new Page();
    await page.run(`
      const bridge = window.__TILLORA_BRIDGE__;
      bridge.invoke('a', {}, { headers: new Headers({ 'X-Till': '7' }) })
        .then(() => bridge.invoke('b', {}, { headers: { 'X-Till': '8' } }))`);
    assert.deepEqual(page.fetchCalls.map((call) => call.init.headers.get('X-Till')), ['7', '8']);
  });

  test('the four override caller headers of the same name', async () => {
    const page = new Page();
    await page.run(`window.__TILLORA_BRIDGE__.invoke('print_silent', {}, { headers: {
      'content-type': 'text/plain', 'tillora-callback': '1', 'TILLORA-ERROR': '2',
      'Tillora-Invoke-Key': 'forged', 'X-Till': '7' } })`);
    const headers = Object.fromEntries(page.fetchCalls[0].init.headers);
    assert.deepEqual(headers, {
      'content-type': 'application/json',
      'tillora-callback': '1000',
      'tillora-error': '1001',
      'tillora-invoke-key': page.invokeKey,
      'x-till': '7',
    });
  });
});

describe('answer decoding', () => {
  const cases = [
    { kind: 'ok', type: 'application/json', body: '"printed"', resolves: 'printed' },
    { kind: 'error', type: 'application/json', body: '"Command smoke_x not allowed by ACL"', rejects: 'Command smoke_x not allowed by ACL' },
    { kind: 'ok', type: 'text/plain', body: 'plain words', resolves: 'plain words' },
    { kind: null, status: 500, type: 'text/plain', body: 'missing invoke key', rejects: 'missing invoke key' },
    { kind: 'ok', type: 'application/octet-stream', body: new Uint8Array([1, 2, 3]), resolves: [1, 2, 3] },
    { kind: 'error', type: 'application/octet-stream', body: new Uint8Array([4]), rejects: [4] },
    { kind: 'ok', type: 'application/json, text/plain', body: '{"a":1}', resolves: { a: 1 } },
  ];

  for (const { kind, status = 200, type, body, resolves, rejects } of cases) {
    test(`${kind ?? 'no kind header'} with ${type}`, async () => {
      const page = new Page();
      const headers = { 'Content-Type': type };
      if (kind) headers['Tillora-Response'] = kind;
      page.respond = () => Promise.resolve(new Response(body, { status, headers }));
      const outcome = page.run("window.__TILLORA_BRIDGE__.invoke('cmd')").then(
        (value) => ({ resolved: value }),
        (reason) => ({ rejected: reason }),
      );
      const { resolved, rejected } = await outcome;
      // A copy in this realm: the answer is made of the page's own objects.
      const value = structuredClone(resolves !== undefined ? resolved : rejected);
      const expected = resolves !== undefined ? resolves : rejects;
      assert.deepEqual(value instanceof ArrayBuffer ? bytesOf(value) : value, expected);
      assert.equal(page.warnings.length, 0);
    });
  }

  test('binary answers arrive as an ArrayBuffer', async () => {
    const page = new Page();
    page.respond = () => Promise.resolve(new Response(new Uint8Array([1]), {
      headers: { 'Content-Type': 'application/octet-stream', 'Tillora-Response': 'ok' },
    }));
    const value = await page.run("window.__TILLORA_BRIDGE__.invoke('cmd')");
    assert.equal(Object.prototype.toString.call(value), '[object ArrayBuffer]');
  });
});

describe('fallback to posted messages', () => {
  const transportFailure = () => Promise.reject(new TypeError('Load failed'));

  test('a transport failure sends the call by post, and every later call too', async () => {
    const page = new Page();
    page.respond = transportFailure;
    const first = page.run("window.__TILLORA_BRIDGE__.invoke('print_silent')");
    await until(() => page.posted.length === 1);

    assert.deepEqual(page.posted[0], {
      cmd: 'print_silent',
      callback: 1000,
      error: 1001,
      payload: {},
      options: { customProtocolIpcBlocked: true },
      __TILLORA_INVOKE_KEY__: page.invokeKey,
    });
    assert.equal(page.warnings.length, 1);

    page.bridge.runCallback(page.posted[0].callback, 'printed');
    assert.equal(await first, 'printed');

    page.run("window.__TILLORA_BRIDGE__.invoke('smoke_log', new Map([['line', 'x']]), { headers: { 'X-Till': '7' } })");
    assert.equal(page.fetchCalls.length, 1, 'the scheme is not tried again in this page');
    assert.deepEqual(page.posted[1], {
      cmd: 'smoke_log',
      callback: 1002,
      error: 1003,
      payload: { line: 'x' },
      options: { headers: { 'X-Till': '7' }, customProtocolIpcBlocked: true },
      __TILLORA_INVOKE_KEY__: page.invokeKey,
    });
    assert.equal(page.warnings.length, 1, 'one warning per page load');
  });

  test('an answer whose body does not read as its content type falls back too', async () => {
    const page = new Page();
    page.respond = () => Promise.resolve(okJson('not json'));
    page.run("window.__TILLORA_BRIDGE__.invoke('print_silent')");
    await until(() => page.posted.length === 1);
    assert.equal(page.posted[0].options.customProtocolIpcBlocked, true);
    assert.equal(page.warnings.length, 1);
  });

  test('calls failing at the same time give one warning and are all posted', async () => {
    const page = new Page();
    page.respond = transportFailure;
    page.run("window.__TILLORA_BRIDGE__.invoke('a'); window.__TILLORA_BRIDGE__.invoke('b');");
    await until(() => page.posted.length === 2);
    assert.deepEqual(page.posted.map((message) => message.cmd), ['a', 'b']);
    assert.equal(page.warnings.length, 1);
  });

  test('raw payloads are posted as arrays of byte values', async () => {
    const page = new Page();
    page.respond = transportFailure;
    page.run("window.__TILLORA_BRIDGE__.invoke('a', new Uint8Array([9, 1, 2, 9]).subarray(1, 3));");
    page.run("window.__TILLORA_BRIDGE__.invoke('b', new Uint16Array([0x0102]).buffer);");
    await until(() => page.posted.length === 2);
    assert.deepEqual(page.posted.map((message) => message.payload), [[1, 2], [2, 1]]);
  });

  test('a page callback that throws does not send the call again', async () => {
    const page = new Page();
    // The test runner fails a test on any unhandled rejection; here one is the
    // expected outcome, so it is collected instead while the page runs.
    const thrown = [];
    const runnerListeners = process.listeners('unhandledRejection');
    process.removeAllListeners('unhandledRejection');
    process.on('unhandledRejection', (reason) => thrown.push(reason));
    try {
      page.run(`
        const bridge = window.__TILLORA_BRIDGE__;
        const callback = bridge.transformCallback(() => { throw new Error('page bug'); }, true);
        bridge.post({ cmd: 'cmd', callback, error: bridge.transformCallback(() => {}, true), payload: {} });`);
      await settle();
    } finally {
      process.removeAllListeners('unhandledRejection');
      for (const listener of runnerListeners) process.on('unhandledRejection', listener);
    }
    assert.equal(thrown.length, 1);
    assert.equal(page.posted.length, 0);
    assert.equal(page.warnings.length, 0);
  });
});

// What cannot go out never reaches the shell, and the call is told so in
// words, never with an Error object.
describe('calls that cannot be sent', () => {
  const cases = [
    { name: 'a cyclic payload', code: "(() => { const a = {}; a.a = a; return b.invoke('x', a); })()", text: /circular/ },
    { name: 'a BigInt in the payload', code: "b.invoke('x', { n: 1n })", text: /BigInt/ },
    { name: 'a header name no request may carry', code: "b.invoke('x', {}, { headers: { 'a b': '1' } })", text: /header/ },
    { name: 'a payload whose toJSON throws', code: "b.invoke('x', { toJSON() { throw new Error('page bug'); } })", text: /page bug/ },
  ];
  for (const { name, code, text } of cases) {
    test(`${name} rejects with a text`, async () => {
      const page = new Page();
      await assert.rejects(page.run(`const b = window.__TILLORA_BRIDGE__; ${code}`), (reason) => {
        assert.equal(typeof reason, 'string');
        assert.match(reason, /^the call cannot be sent: /);
        assert.match(reason, text);
        return true;
      });
      assert.equal(page.fetchCalls.length, 0);
      assert.equal(page.posted.length, 0);
    });
  }

  test('a call queued before the pattern entry exists is rejected the same way', async () => {
    const page = new Page({ scripts: ['ipc_channel', 'init', 'core'] });
    const cyclic = page.run("(() => { const a = {}; a.a = a; return window.__TILLORA_BRIDGE__.invoke('x', a); })()");
    page.load('freeze_prototype', 'pattern_direct', 'bridge');
    page.tick();
    await assert.rejects(cyclic, /^the call cannot be sent: /);
  });

  for (const options of ['null', '{ headers: null }']) {
    test(`options ${options} mean no extra headers, and the call goes out`, async () => {
      const page = new Page();
      await page.run(`window.__TILLORA_BRIDGE__.invoke('print_silent', {}, ${options})`);
      assert.equal(page.fetchCalls.length, 1);
      assert.equal(page.fetchCalls[0].url, 'ipc://localhost/print_silent');
    });
  }
});

describe('Android', () => {
  const cases = [
    { cmd: 'print_silent', byScheme: false },
    { cmd: 'plugin:__TILLORA_CHANNEL__|fetch', byScheme: true },
  ];
  for (const { cmd, byScheme } of cases) {
    test(`${cmd} goes ${byScheme ? 'over the scheme' : 'by post'}`, () => {
      const page = new Page({ osName: 'android' });
      page.bridge.invoke(cmd);
      assert.equal(page.fetchCalls.length, byScheme ? 1 : 0);
      assert.equal(page.posted.length, byScheme ? 0 : 1);
      if (!byScheme) assert.equal(page.posted[0].options.customProtocolIpcBlocked, false);
    });
  }
});
