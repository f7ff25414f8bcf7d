'use strict';
// Loads the real page scripts into a fresh script context that stands in for
// one page load: a window with the web engine's objects (see web_apis.js),
// timers and a console, all recorded for the tests to inspect.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { installWebApis } = require('./web_apis');

const scriptFolder = path.join(__dirname, '..', '..', 'bridge', 'js');

function readScript(name) {
  return fs.readFileSync(path.join(scriptFolder, `${name}.js`), 'utf8');
}

// The same rule the shell uses when it renders the bridge template.
function jsonParseExpression(value) {
  return `JSON.parse('${JSON.stringify(value).replace(/[\\']/g, (c) => `\\${c}`)}')`;
}

function renderBridgeScript(invokeKey, osName) {
  return readScript('bridge_template')
    .split('__RAW_process_ipc_message_fn__').join(readScript('process_ipc_message'))
    .split('__TEMPLATE_os_name__').join(jsonParseExpression(osName))
    .split('__TEMPLATE_fetch_channel_data_command__').join(jsonParseExpression('plugin:__TILLORA_CHANNEL__|fetch'))
    .split('__TEMPLATE_invoke_key__').join(jsonParseExpression(invokeKey));
}

// The order in which the shell adds the scripts to a page.
const allScripts = [
  'ipc_channel', 'init', 'freeze_prototype', 'pattern_direct', 'bridge', 'core', 'events', 'print_replacement',
];

const okJson = (json) => new Response(json, { headers: { 'Content-Type': 'application/json', 'Tillora-Response': 'ok' } });

class Page {
  constructor({ invokeKey = 'k3y.-:+=^!/*?&<>()[]', osName = 'linux', scripts = allScripts } = {}) {
    this.invokeKey = invokeKey;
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
    this.load(...scripts);
  }

  run(code) {
    return vm.runInContext(code, this.context);
  }

  load(...names) {
    for (const name of names) {
      const source = name === 'bridge' ? renderBridgeScript(this.invokeKey, this.osName) : readScript(name);
      vm.runInContext(source, this.context, { filename: `${name}.js` });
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
