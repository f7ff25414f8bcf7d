// The receipt page's driver, told by the query string what to do on load:
//   lines=N          the receipt has N item lines (default 3)
//   print=ID,ID      print_receipt calls with these receipt ids, one after
//                    another (together=1: all at once); each call's answer is
//                    the beacon "answer" and every outcome its onEvent hears
//                    the beacon "event", both as { call, outcome }; events
//                    carry the order the page heard them in (seq), since
//                    the beacons may overtake each other
//   drawer=1         ask for the drawer with each receipt
//   reprint=1        ask for a reprint with each receipt
//   status=ID        ask receipt_status, every 200 ms while the receipt is
//                    still going, and report each answer as the beacon "status"
//   open=1           call open_drawer and report its answer as "drawer"
//   silent=1         call print_silent and report its answer as "silent"
//   other=MS         MS milliseconds after load, make one other bridge call
//                    (smoke_log) and report its outcome, timed, as "other"
//   reload=STATE     once an event says STATE, load this page again with
//                    status= the first receipt id and nothing else
'use strict';

const params = new URLSearchParams(location.search);
const bridge = window.__TILLORA_BRIDGE__;
const finalStates = ['printed', 'failed', 'cancelled', 'no_printer'];
let heard = 0;

function report(name, value) {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value));
  return fetch('/__beacon?' + query);
}

async function settle(promise) {
  const started = performance.now();
  let outcome;
  try {
    outcome = { resolved: await promise };
  } catch (reason) {
    outcome = { rejected: String(reason) };
  }
  outcome.ms = performance.now() - started;
  return outcome;
}

function fillLines(count) {
  const lines = document.getElementById('lines');
  for (let i = 1; i <= count; i += 1) {
    const line = document.createElement('p');
    line.style.margin = '0';
    line.textContent = `Item ${i} ........ ${(i * 1.1).toFixed(2)}`;
    lines.appendChild(line);
  }
  const end = document.createElement('p');
  end.textContent = `LINES ${count} END`;
  lines.appendChild(end);
}

function printOne(id, call) {
  const onEvent = bridge.transformCallback((outcome) => {
    heard += 1;
    report('event', { call, seq: heard, outcome });
    if (params.get('reload') === outcome.state) location.href = `receipt.html?status=${encodeURIComponent(id)}`;
  });
  const payload = { receiptId: id, onEvent };
  if (params.get('drawer')) payload.drawer = true;
  if (params.get('reprint')) payload.reprint = true;
  return settle(bridge.invoke('print_receipt', payload)).then((answer) => report('answer', { call, answer }));
}

async function followStatus(id) {
  for (;;) {
    const answer = await settle(bridge.invoke('receipt_status', { receiptId: id }));
    await report('status', answer);
    const state = answer.resolved && answer.resolved.state;
    if (!state || answer.resolved === 'unknown' || finalStates.includes(state)) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

addEventListener('load', async () => {
  fillLines(Number(params.get('lines') || 3));
  if (params.has('other')) {
    setTimeout(async () => report('other', await settle(bridge.invoke('smoke_log', { line: 'beside a receipt' }))),
      Number(params.get('other')));
  }
  if (params.has('status')) await followStatus(params.get('status'));
  if (params.get('open')) await report('drawer', await settle(bridge.invoke('open_drawer')));
  if (params.get('silent')) await report('silent', await settle(bridge.invoke('print_silent')));
  const ids = params.has('print') ? params.get('print').split(',') : [];
  if (params.get('together')) {
    await Promise.all(ids.map((id, call) => printOne(id, call)));
  } else {
    for (const [call, id] of ids.entries()) await printOne(id, call);
  }
});
