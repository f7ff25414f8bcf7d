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

// What each answer tells the cashier.
const cashierMessage = {
  printed: 'The receipt is on its way to the printer.',
  no_printer: 'No receipt printer is set up on this till.',
  failed: 'The printer did not answer in time; check it and press Print again.',
};

document.getElementById('print').addEventListener('click', async () => {
  const answer = document.getElementById('answer');
  const bridge = window.__TILLORA_BRIDGE__;
  if (!bridge) {
    answer.textContent = 'Not running inside the Tillora shell.';
    return;
  }
  answer.textContent = 'Printing…';
  try {
    const result = await bridge.invoke('print_silent');
    answer.textContent = `Print answer: ${result}. ${cashierMessage[result] || ''}`;
  } catch (error) {
    answer.textContent = `Print error: ${error}`;
  }
});
