'use strict';
// The rendered scripts against the shell's list of shared names, as the
// page-script writer took it from the native side: every placeholder is filled
// in, and each name the scripts use is the one the native side expects.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, until } = require('./page_harness');
const { names, rendering, readPiece, readPageScripts } = require('./rendered_scripts');

const placeholder = /__(NAME|LOWERCASE|TEMPLATE|RAW)_/;

describe('rendered page scripts', () => {
  for (const osName of rendering.systems) {
    test(`for ${osName} hold no placeholder`, () => {
      const texts = [
        ...rendering.pieces.map(({ name }) => [`piece ${name}`, readPiece(osName, name)]),
        ...readPageScripts(osName).map((text, i) => [`page script ${i}`, text]),
      ];
      for (const [what, text] of texts) assert.doesNotMatch(text, placeholder, what);
    });
  }
});

describe('names shared with the native side', () => {
  test('the marker, the bridge object and the entry the shell settles posted calls through', () => {
    const page = new Page();
    assert.equal(page.window[names.shell_marker], true);
    const bridge = page.window[names.bridge_object];
    assert.equal(typeof bridge.invoke, 'function');
    assert.equal(typeof bridge[names.run_callback_entry], 'function');
    assert.equal(page.run(names.run_callback_function), bridge[names.run_callback_entry]);
    assert.equal(typeof bridge[names.run_callbacks_entry], 'function');
    assert.equal(page.run(names.run_callbacks_function), bridge[names.run_callbacks_entry]);
  });

  test('a call on the scheme carries the shared header names and is read by the answer header', async () => {
    const page = new Page();
    page.respond = () => Promise.resolve(new Response('"refused"', {
      headers: { 'Content-Type': 'application/json', [names.response_header]: 'error' },
    }));
    // The caller's headers as a Headers object gives them back, in lower case: the bridge's own win.
    const callerHeaders = {
      [names.callback_header.toLowerCase()]: 'caller',
      [names.error_header.toLowerCase()]: 'caller',
      [names.invoke_key_header.toLowerCase()]: 'caller',
    };
    await assert.rejects(
      page.run(`window[${JSON.stringify(names.bridge_object)}].invoke('print_silent', {}, { headers: ${JSON.stringify(callerHeaders)} })`),
      (reason) => reason === 'refused',
    );

    const { url, init } = page.fetchCalls[0];
    assert.equal(url, `${names.scheme}://localhost/print_silent`);
    assert.deepEqual(init.headerList.slice(-3), [
      [names.callback_header, '1000'],
      [names.error_header, '1001'],
      [names.invoke_key_header, page.invokeKey],
    ]);
    assert.equal(init.headerList.length, 4, 'no caller header of a bridge name is kept');
  });

  test('a posted call reaches the shared message handler with the shared key field', async () => {
    const page = new Page();
    page.respond = () => Promise.reject(new TypeError('Load failed'));
    page.bridge.invoke('print_silent');
    await until(() => page.posted.length === 1);
    // The engine model offers the handler under the shared name only.
    assert.equal(page.posted[0][names.invoke_key_field], page.invokeKey);
  });

  test('the channel-fetch command is the one the scripts keep on the scheme', () => {
    const page = new Page({ osName: 'android' });
    page.bridge.invoke(names.channel_fetch_command);
    page.bridge.invoke('print_silent');
    assert.equal(page.fetchCalls.length, 1);
    assert.equal(page.fetchCalls[0].url, page.bridge.convertFileSrc(names.channel_fetch_command, names.scheme));
    assert.equal(page.posted.length, 1);
  });
});
