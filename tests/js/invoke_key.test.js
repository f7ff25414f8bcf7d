'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { Page, until } = require('./page_harness');

// Every value page code can reach from the global object: own properties,
// prototypes and the source text of functions.
function reachableTexts(root) {
  const seen = new Set();
  const pending = [root];
  const texts = [];
  while (pending.length > 0) {
    const value = pending.pop();
    if (typeof value === 'string') {
      texts.push(value);
      continue;
    }
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null || seen.has(value)) continue;
    seen.add(value);
    if (typeof value === 'function') texts.push(Function.prototype.toString.call(value));
    pending.push(Object.getPrototypeOf(value));
    for (const key of Reflect.ownKeys(value)) {
      if (typeof key === 'string') texts.push(key);
      const descriptor = Object.getOwnPropertyDescriptor(value, key);
      pending.push(descriptor.value, descriptor.get, descriptor.set);
    }
  }
  return texts;
}

test('the invoke key cannot be reached from page code', async () => {
  const page = new Page();
  const { invokeKey } = page;
  page.respond = () => Promise.reject(new TypeError('Load failed'));
  page.bridge.invoke('print_silent');
  await until(() => page.posted.length === 1);
  page.bridge.invoke('print_silent');

  assert.equal(page.fetchCalls[0].init.headers.get('Tillora-Invoke-Key'), invokeKey);
  assert.equal(page.posted[1].__TILLORA_INVOKE_KEY__, invokeKey);
  const leaks = reachableTexts(page.window).filter((text) => text.includes(invokeKey));
  assert.deepEqual(leaks, []);
});
