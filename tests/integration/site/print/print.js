// The receipt page's driver. What to call comes from the query string, so
// one page serves every printing case:
//   call=silent,window   calls made in this order: invoke('print_silent') or
//                        the page's own window.print()
//   args=JSON            a payload sent with every print_silent call
//   together=1           make the calls all at once instead of one after another
//   on=key               run the calls on each press of "p", not on load
//   frames=1             count animation frames on screen and report them
// Each run reports the list of outcomes as the beacon "print".
'use strict';

const params = new URLSearchParams(location.search);

function report(name, value) {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value));
  return fetch('/__beacon?' + query);
}

function call(kind) {
  if (kind === 'window') return window.print();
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

async function run() {
  const kinds = (params.get('call') || 'silent').split(',');
  let outcomes = [];
  if (params.get('together')) {
    outcomes = await Promise.all(kinds.map(timed));
  } else {
    for (const kind of kinds) outcomes.push(await timed(kind));
  }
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
