'use strict';
// Loads the real page scripts into a fresh script context that stands in for
// one page load: a window with the web engine's objects (see web_apis.js),
// timers and a console, all recorded for the tests to inspect.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { installWebApis } = require('./web_apis');
const { names, rendering, readPiece, readPageScripts } = require('./rendered_scripts');

const okJson = (json) => new Response(json, { headers: { 'Content-Type': 'application/json', [names.response_header]: 'ok' } });

// A page gets the shell's page scripts unless `scripts` names the pieces to load.
class Page {
  constructor({ osName = 'linux', scripts } = {}) {
    if (!rendering.systems.includes(osName)) throw new Error(`no scripts rendered for ${osName}`);
    this.invokeKey = rendering.invoke_key;
    this.osName = osName;
    this.fetchCalls = [];
    this.posted = [];
    this.warnings = [];
    this.intervals = [];
    this.respond = () => Promise.resolve(okJson('null'));
    const sandbox = {
      setInterval: (fn, delay) => {
        this.intervals.push({ fn, delay, active: true });
        return this.intervals.length - 1;
      },
      clearInterval: (handle) => {
        this.intervals[handle].active = false;
      },
    };
    this.context = vm.createContext(sandbox);
    this.run('globalThis.window = globalThis;');
    this.webApis = installWebApis(this.context, this);
    if (scripts === undefined) {
      readPageScripts(osName).forEach((source, i) => vm.runInContext(source, this.context, { filename: `page-script-${i}.js` }));
    } else {
      this.load(...scripts);
    }
  }

  run(code) {
    return vm.runInContext(code, this.context);
  }

  load(...pieces) {
    for (const name of pieces) {
      vm.runInContext(readPiece(this.osName, name), this.context, { filename: `${name}.js` });
    }
  }

  get window() {
    return this.run('window');
  }

  get bridge() {
    return this.run('window.__TILLORA_BRIDGE__');
  }

  tick() {
    for (const interval of this.intervals) if (interval.active) interval.fn();
  }
}

// Waits, one event-loop turn at a time, until `condition` holds.
async function until(condition, turns = 200) {
  for (let i = 0; i < turns && !condition(); i += 1) await new Promise((resolve) => setImmediate(resolve));
  if (!condition()) throw new Error('condition never held');
}

// Lets pending promise chains of the page run to their end.
async function settle() {
  for (let i = 0; i < 50; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

// The bytes of an ArrayBuffer or a view of one, from either side of the context boundary.
function bytesOf(data) {
  if (ArrayBuffer.isView(data)) return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  if (Object.prototype.toString.call(data) === '[object ArrayBuffer]') return Array.from(new Uint8Array(data));
  throw new TypeError(`not binary data: ${Object.prototype.toString.call(data)}`);
}

module.exports = { Page, okJson, until, settle, bytesOf };
