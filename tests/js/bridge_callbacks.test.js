'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, okJson } = require('./page_harness');
const { names } = require('./rendered_scripts');

const notFound = (id) => `[TILLORA] Couldn't find callback id ${id}. This might happen when the app is reloaded while a native operation was running.`;

describe('callback registry', () => {
  test('ids come from the page crypto source', () => {
    const { bridge } = new Page();
    assert.deepEqual([bridge.transformCallback(() => {}), bridge.transformCallback(() => {})], [1000, 1001]);
  });

  test('an id still waiting is never handed out again', () => {
    const page = new Page();
    const ran = [];
    page.randomValues = [7, 7, 7, 8];
    const first = page.bridge.transformCallback((value) => ran.push(['first', value]), true);
    const second = page.bridge.transformCallback((value) => ran.push(['second', value]), true);
    assert.deepEqual([first, second], [7, 8]);
    page.bridge.runCallback(first, 'a');
    page.bridge.runCallback(second, 'b');
    assert.deepEqual(JSON.parse(JSON.stringify(ran)), [['first', 'a'], ['second', 'b']]);
    // Once settled, its id may come round again.
    page.randomValues = [7];
    assert.equal(page.bridge.transformCallback(() => {}, true), 7);
  });

  for (const { once, calls } of [{ once: true, calls: 1 }, { once: false, calls: 2 }]) {
    test(`a callback registered with once=${once} runs ${calls} time(s)`, () => {
      const page = new Page();
      const values = [];
      const id = page.bridge.transformCallback((value) => values.push(value), once);
      page.bridge.runCallback(id, 'a');
      page.bridge.runCallback(id, 'b');
      assert.deepEqual(values, ['a', 'b'].slice(0, calls));
      assert.deepEqual(page.warnings, once ? [[notFound(id)]] : []);
    });
  }

  test('an unknown id only warns', () => {
    const page = new Page();
    page.bridge.runCallback(4242, 'late answer');
    assert.deepEqual(page.warnings, [[notFound(4242)]]);
  });

  test('an unregistered callback is not run', () => {
    const page = new Page();
    let ran = false;
    const id = page.bridge.transformCallback(() => { ran = true; });
    page.bridge.unregisterCallback(id);
    page.bridge.runCallback(id, null);
    assert.equal(ran, false);
    assert.deepEqual(page.warnings, [[notFound(id)]]);
  });

  test('a batch of answers runs each in order, past answers whose callbacks throw', () => {
    const page = new Page();
    const ran = [];
    const first = page.bridge.transformCallback((value) => ran.push(['first', value]), true);
    const throws = page.bridge.transformCallback(() => { throw new Error('page callback'); }, true);
    const last = page.bridge.transformCallback((value) => ran.push(['last', value]), true);
    // Page code may make the bridge's own warning throw, for an answer that
    // comes back after its call was forgotten.
    page.run('console.warn = () => { throw new Error("page warn"); };');
    page.bridge.runCallbacks([first, { n: 1 }, 4242, 'late', throws, null, last, [2]]);
    assert.deepEqual(JSON.parse(JSON.stringify(ran)), [['first', { n: 1 }], ['last', [2]]]);
    // Each ran once: a second batch finds none of them.
    page.run('console.warn = () => {};');
    page.bridge.runCallbacks([first, 'again', last, 'again']);
    assert.equal(ran.length, 2);
  });

  // How a receipt's outcomes reach the page: the call's own answer once, its
  // event callback for every outcome, batched or alone, until the page lets it go.
  test('a repeatable callback passed with a call hears every outcome in order', async () => {
    const page = new Page();
    const heard = [];
    const onEvent = page.bridge.transformCallback((outcome) => heard.push(outcome.state));
    page.respond = () => Promise.resolve(okJson('{"receiptId":"R-1","state":"queued"}'));
    const answer = await page.bridge.invoke('print_receipt', { receiptId: 'R-1', onEvent });
    assert.equal(answer.state, 'queued');
    assert.equal(JSON.parse(page.fetchCalls[0].init.body).onEvent, onEvent);
    page.bridge.runCallbacks([onEvent, { state: 'queued' }, onEvent, { state: 'printing' }]);
    page.bridge.runCallback(onEvent, { state: 'printed' });
    assert.deepEqual(heard, ['queued', 'printing', 'printed']);
    page.bridge.unregisterCallback(onEvent);
    page.bridge.runCallback(onEvent, { state: 'printed' });
    assert.equal(heard.length, 3);
    assert.deepEqual(page.warnings, [[notFound(onEvent)]]);
  });

  test('a settled call forgets both of its callbacks', async () => {
    const page = new Page();
    page.respond = () => Promise.resolve(okJson('"printed"'));
    assert.equal(await page.bridge.invoke('print_silent'), 'printed');
    page.bridge.runCallback(1000, 'again');
    page.bridge.runCallback(1001, 'error after success');
    assert.deepEqual(page.warnings, [[notFound(1000)], [notFound(1001)]]);
  });

  test('a refused call forgets both of its callbacks', async () => {
    const page = new Page();
    page.respond = () => Promise.resolve(new Response('"no_printer"', {
      headers: { 'Content-Type': 'application/json', [names.response_header]: 'error' },
    }));
    await assert.rejects(page.bridge.invoke('print_silent'), (reason) => reason === 'no_printer');
    page.bridge.runCallback(1001, 'refused again');
    page.bridge.runCallback(1000, 'success after error');
    assert.deepEqual(page.warnings, [[notFound(1001)], [notFound(1000)]]);
  });
});

describe('convertFileSrc', () => {
  const cases = [
    { args: ['/var/receipts/a b.png'], url: 'asset://localhost/%2Fvar%2Freceipts%2Fa%20b.png' },
    { args: ['plugin:webview|print', 'ipc'], url: 'ipc://localhost/plugin%3Awebview%7Cprint' },
    { args: ['caf\u00e9?#&', 'ipc'], url: 'ipc://localhost/caf%C3%A9%3F%23%26' },
  ];
  for (const { args, url } of cases) {
    test(`${args.join(', ')}`, () => {
      assert.equal(new Page().bridge.convertFileSrc(...args), url);
    });
  }
});
