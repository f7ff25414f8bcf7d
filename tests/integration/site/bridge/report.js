// What the bridge pages share: reporting to the harness and reading how a call
// ended.
'use strict';

// One beacon per outcome; the value travels as JSON text.
function report(name, value) {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value));
  return fetch('/__beacon?' + query);
}

// How a promise ended, or that it had not ended after `ms` milliseconds.
function outcome(promise, ms = 3000) {
  const timer = new Promise((resolve) => setTimeout(() => resolve({ pending: true }), ms));
  const settled = Promise.resolve(promise).then(
    (value) => ({ resolved: value }),
    (reason) => ({ rejected: reason instanceof Error ? `${reason.name}: ${reason.message}` : reason }),
  );
  return Promise.race([settled, timer]);
}

// Runs every case at once and reports each under `prefix` + its name, then
// reports `prefix` + "done".
async function runCases(prefix, cases) {
  await Promise.all(Object.entries(cases).map(async ([name, run]) => {
    let result;
    try {
      result = await outcome(run());
    } catch (error) {
      result = { threw: String(error) };
    }
    await report(prefix + name, result);
  }));
  await report(prefix + 'done', true);
}
