// Many bridge calls at once from the hosted page (posted.html: the same calls
// by posted message, its connect-src leaving out the ipc scheme). Each call names a command
// of its own (load_<round>_<n>), which the shell refuses with a text naming
// that command exactly, so every answer can be told apart from the others.
//   calls=N      calls per round (default 10000)
//   inflight=K   calls waiting for their answers at any time (default 256)
//   rounds=R     rounds, one after another (default 1)
//   idle=MS      wait this long after the beacon "ready" before the first round
// After each round the beacon "round" reports
//   { round, calls, settled, own, wrong: [first few], twice, lost, ms,
//     blocked: requests the page's CSP refused so far }.
'use strict';

const params = new URLSearchParams(location.search);
const calls = Number(params.get('calls') || 10000);
const inflight = Number(params.get('inflight') || 256);
const rounds = Number(params.get('rounds') || 1);
const idle = Number(params.get('idle') || 0);

let blocked = 0;
document.addEventListener('securitypolicyviolation', () => { blocked += 1; });

function report(name, value) {
  return fetch('/__beacon', { method: 'POST', body: JSON.stringify({ name, value }) });
}

async function round(number) {
  const started = performance.now();
  const settled = new Uint8Array(calls);
  const result = { round: number, calls, settled: 0, own: 0, wrong: [], twice: 0 };
  const settle = (i, answer) => {
    // A promise settles once by itself; this counts the answers its call got.
    if (settled[i]++) {
      result.twice += 1;
      return;
    }
    result.settled += 1;
    const command = `load_${number}_${i}`;
    if (answer === `Command ${command} not allowed by ACL`) result.own += 1;
    else if (result.wrong.length < 5) result.wrong.push({ command, answer });
  };
  let next = 0;
  const lane = async () => {
    while (next < calls) {
      const i = next++;
      await window.__TILLORA_BRIDGE__.invoke(`load_${number}_${i}`).then(
        (value) => settle(i, { resolved: value }),
        (reason) => settle(i, reason),
      );
      if (i % 500 === 0) document.getElementById('progress').textContent = `${number}: ${i}`;
    }
  };
  await Promise.all(Array.from({ length: inflight }, lane));
  result.lost = calls - result.settled;
  result.ms = performance.now() - started;
  result.blocked = blocked;
  return result;
}

addEventListener('load', async () => {
  await report('ready', true);
  await new Promise((resolve) => setTimeout(resolve, idle));
  for (let number = 1; number <= rounds; number++) await report('round', await round(number));
});
