// The receipt page's driver. What to call comes from the query string, so
// one page serves every printing case:
//   call=silent,window   calls made in this order: invoke('print_silent') or
//                        the page's own window.print()
//   args=JSON            a payload sent with every print_silent call
//   together=1           make the calls all at once instead of one after another
//   on=key               run the calls on each press of "p", not on load
//   frames=1             count animation frames on screen and report them
//   other=MS             MS milliseconds into each run, make one other bridge
//                        call (smoke_log) and report its outcome as the beacon
//                        "other", with whether a print call was still waiting
// Each run reports the list of outcomes as the beacon "print".
'use strict';

const params = new URLSearchParams(location.search);

function report(name, value) {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value));
  return fetch('/__beacon?' + query);
}

let waitingPrints = 0;

function call(kind) {
  if (kind === 'window') return window.print();
  if (kind === 'other') return window.__TILLORA_BRIDGE__.invoke('smoke_log', { line: 'while printing' });
  const args = params.has('args') ? JSON.parse(params.get('args')) : undefined;
  return window.__TILLORA_BRIDGE__.invoke('print_silent', args);
}

async function timed(kind) {
  const started = performance.now();
  let outcome;
  try {
    outcome = { resolved: await call(kind) };
  } catch (reason) {
    outcome = { rejected: reason instanceof Error ? `${reason.name}: ${reason.message}` : reason };
  }
  outcome.ms = performance.now() - started;
  return outcome;
}

async function other() {
  const outcome = await timed('other');
  outcome.whilePrinting = waitingPrints > 0;
  await report('other', outcome);
}

async function run() {
  const kinds = (params.get('call') || 'silent').split(',');
  if (params.has('other')) setTimeout(other, Number(params.get('other')));
  waitingPrints += 1;
  let outcomes = [];
  if (params.get('together')) {
    outcomes = await Promise.all(kinds.map(timed));
  } else {
    for (const kind of kinds) outcomes.push(await timed(kind));
  }
  waitingPrints -= 1;
  await report('print', outcomes);
}

// The count is drawn on screen, so it changes only while the window repaints.
function countFrames() {
  let frames = 0;
  const shown = document.getElementById('frames');
  const tick = () => {
    frames += 1;
    shown.textContent = String(frames);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  setInterval(() => report('frames', frames), 250);
}

addEventListener('load', () => {
  if (params.get('frames')) countFrames();
  if (params.get('on') === 'key') {
    addEventListener('keydown', (event) => {
      if (event.key === 'p') run();
    });
    report('ready', true);
  } else {
    run();
  }
});
