'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, okJson } = require('./page_harness');

describe('page globals', () => {
  test('the marker and the bridge object are read-only', () => {
    const page = new Page();
    page.run('window.__TILLORA_SHELL__ = false; window.__TILLORA_BRIDGE__ = {};');
    assert.equal(page.window.__TILLORA_SHELL__, true);
    assert.deepEqual({ ...page.bridge.extensions }, {});
    assert.equal(typeof page.bridge.invoke, 'function');
    assert.throws(() => page.run('"use strict"; window.__TILLORA_SHELL__ = false;'), { name: 'TypeError' });
  });

  test('extensions is read-only like every other member', () => {
    const page = new Page();
    const before = page.bridge.extensions;
    page.run('window.__TILLORA_BRIDGE__.extensions = { hijacked: true };');
    assert.throws(() => page.run('"use strict"; window.__TILLORA_BRIDGE__.extensions.till = 1;'), { name: 'TypeError' });
    assert.throws(() => page.run('delete window.__TILLORA_BRIDGE__.extensions; "use strict"; Object.defineProperty(window.__TILLORA_BRIDGE__, "extensions", { value: 1 });'), { name: 'TypeError' });
    assert.equal(page.bridge.extensions, before);
    assert.deepEqual({ ...page.bridge.extensions }, {});
  });

  test('a bridge object that already exists is kept with its extensions', () => {
    const page = new Page({ scripts: [] });
    page.run('window.__TILLORA_BRIDGE__ = { extensions: { till: 1 } };');
    page.load('ipc_channel', 'init', 'freeze_prototype', 'pattern_direct', 'bridge', 'core', 'events');
    assert.equal(page.bridge.extensions.till, 1);
    assert.equal(typeof page.bridge.invoke, 'function');
  });

  test('the direct pattern is described by a frozen record', () => {
    const { bridge } = new Page();
    assert.equal(bridge.pattern.pattern, 'direct');
    assert.ok(Object.isFrozen(bridge.pattern));
  });

  test('the ipc channel is frozen and hands text to the message handler', () => {
    const page = new Page();
    page.run('window.ipc = { postMessage() {} }; window.ipc.postMessage = () => {};');
    page.window.ipc.postMessage('{"cmd":"x"}');
    assert.ok(Object.isFrozen(page.window.ipc));
    assert.deepEqual(page.posted, [{ cmd: 'x' }]);
  });

  test('the bridge entries cannot be replaced by page code', async () => {
    const page = new Page();
    page.run(`
      window.__TILLORA_BRIDGE__.convertFileSrc = () => 'https://elsewhere.example/';
      window.__TILLORA_BRIDGE__.post = () => {};
      window.__TILLORA_BRIDGE__.invoke = () => Promise.resolve('replaced');`);
    assert.equal(await page.bridge.invoke('print_silent'), null);
    assert.equal(page.fetchCalls[0].url, 'ipc://localhost/print_silent');
  });

  test('unregisterListener forgets the listener callback', () => {
    const page = new Page();
    let calls = 0;
    const id = page.bridge.transformCallback(() => { calls += 1; });
    page.window.__TILLORA_EVENTS__.unregisterListener('till://sale', id);
    page.bridge.runCallback(id, {});
    assert.equal(calls, 0);
    assert.equal(page.warnings.length, 1);
  });
});

describe('window.print', () => {
  test('calls the web-view print command and returns its promise', async () => {
    const page = new Page();
    const refusal = 'Command plugin:webview|print not allowed by ACL';
    page.respond = () => Promise.resolve(new Response(JSON.stringify(refusal), {
      headers: { 'Content-Type': 'application/json', 'Tillora-Response': 'error' },
    }));
    await assert.rejects(page.run('window.print()'), (reason) => reason === refusal);
    assert.equal(page.fetchCalls[0].url, 'ipc://localhost/plugin%3Awebview%7Cprint');
  });
});

describe('calls made before the pattern entry exists', () => {
  test('wait, checked every 50 ms, and go out in the order they were made', () => {
    const page = new Page({ scripts: ['ipc_channel', 'init', 'core'] });
    page.run(`
      window.__TILLORA_BRIDGE__.invoke('first');
      window.__TILLORA_BRIDGE__.invoke('second');`);
    assert.equal(page.intervals.length, 1, 'one wait for all queued calls');
    assert.equal(page.intervals[0].delay, 50);

    page.tick();
    assert.equal(page.fetchCalls.length, 0);

    page.load('freeze_prototype', 'pattern_direct', 'bridge');
    page.run("window.__TILLORA_BRIDGE__.invoke('third');");
    assert.equal(page.fetchCalls.length, 0, 'a later call does not overtake the queue');

    page.tick();
    assert.deepEqual(page.fetchCalls.map((call) => call.url), [
      'ipc://localhost/first', 'ipc://localhost/second', 'ipc://localhost/third',
    ]);
    assert.equal(page.intervals[0].active, false);

    page.run("window.__TILLORA_BRIDGE__.invoke('fourth');");
    assert.equal(page.fetchCalls.length, 4, 'once the queue is empty calls go out at once');
  });

  test('a queued call settles when its answer arrives', async () => {
    const page = new Page({ scripts: ['ipc_channel', 'init', 'core'] });
    page.respond = () => Promise.resolve(okJson('"printed"'));
    const result = page.run("window.__TILLORA_BRIDGE__.invoke('print_silent')");
    page.load('pattern_direct', 'bridge');
    page.tick();
    assert.equal(await result, 'printed');
  });
});
