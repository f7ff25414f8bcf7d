'use strict';
// The demo sale, and printing it through the shell's bridge.
const lines = [
  { item: 'Sourdough loaf', qty: 1, price: 3.2 },
  { item: 'Oat milk 1 l', qty: 2, price: 1.85 },
  { item: 'Apples (kg)', qty: 1, price: 2.4 },
];

const money = (value) => value.toFixed(2);
const total = lines.reduce((sum, line) => sum + line.qty * line.price, 0);

for (const line of lines) {
  const row = document.createElement('tr');
  row.innerHTML = `<td></td><td></td><td class="num"></td>`;
  row.children[0].textContent = line.item;
  row.children[1].textContent = String(line.qty);
  row.children[2].textContent = money(line.qty * line.price);
  document.querySelector('#lines tbody').appendChild(row);

  const entry = document.createElement('li');
  entry.innerHTML = '<span></span><span></span>';
  entry.children[0].textContent = `${line.qty} x ${line.item}`;
  entry.children[1].textContent = money(line.qty * line.price);
  document.getElementById('receipt-lines').appendChild(entry);
}
document.getElementById('total').textContent = money(total);
document.getElementById('receipt-total').textContent = money(total);

// The sale's id keeps its receipt from printing twice; a fresh page is a new sale.
const saleId = `S1042-${Date.now().toString(36)}`;

// What each state tells the cashier.
const cashierMessage = {
  unavailable: 'The print system is busy; the receipt follows when it answers',
  queued: 'Waiting for the printer',
  printing: 'Printing',
  printed: 'The receipt is printed',
  waiting: 'The printer needs attention',
  retrying: 'The printer failed; it tries again by itself',
  stopped: 'The printer was stopped: ask the manager to start it again',
  failed: 'The receipt did not print. Look at the printer before printing again: part of it may be out',
  cancelled: 'The receipt was cancelled',
  no_printer: 'No receipt printer is set up on this till',
};
const drawerMessage = {
  pending: 'The drawer opens once the receipt is out',
  opened: 'The drawer is open',
  failed: 'The drawer did not open',
  not_opened: 'The drawer stays shut',
};

const printButton = document.getElementById('print');
const drawerButton = document.getElementById('drawer');
const answer = document.getElementById('answer');
const states = document.getElementById('states');
const bridge = window.__TILLORA_BRIDGE__;
let reprint = false;

function show(outcome) {
  const reason = outcome.reason ? ` (${outcome.reason})` : '';
  const retry = outcome.retryAt ? ` at ${new Date(outcome.retryAt).toLocaleTimeString()}` : '';
  const drawer = outcome.drawer ? ` ${drawerMessage[outcome.drawer]}.` : '';
  answer.textContent = `${cashierMessage[outcome.state] || outcome.state}${reason}${retry}.${drawer}`;
  const item = document.createElement('li');
  item.textContent = `${outcome.at.slice(11, 23)} ${outcome.state}${reason}${outcome.drawer ? `, drawer ${outcome.drawer}` : ''}`;
  states.appendChild(item);
  reprint = outcome.state === 'failed' || outcome.state === 'cancelled';
  printButton.textContent = reprint ? 'Reprint receipt' : 'Print receipt';
  printButton.disabled = !(reprint || outcome.state === 'no_printer' || outcome.state === 'unavailable');
}

const onEvent = bridge ? bridge.transformCallback(show) : 0;

printButton.addEventListener('click', async () => {
  if (!bridge) {
    answer.textContent = 'Not running inside the Tillora shell.';
    return;
  }
  printButton.disabled = true;
  answer.textContent = 'Printing…';
  try {
    await bridge.invoke('print_receipt', { receiptId: saleId, onEvent, reprint });
  } catch (error) {
    answer.textContent = `Print error: ${error}`;
    printButton.disabled = false;
  }
});

drawerButton.addEventListener('click', async () => {
  if (!bridge) {
    answer.textContent = 'Not running inside the Tillora shell.';
    return;
  }
  drawerButton.disabled = true;
  try {
    const result = await bridge.invoke('open_drawer');
    answer.textContent = result === 'opened' ? 'The drawer is open.' : `The drawer did not open (${result}).`;
  } catch (error) {
    answer.textContent = `Drawer error: ${error}`;
  }
  drawerButton.disabled = false;
});
