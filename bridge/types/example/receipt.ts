/// <reference path="../tillora.d.ts" />
// The receipt page's print button: shown only inside the shell; it prints the
// sale's receipt once and tells the cashier where it stands until it is out.

const saleId = 'S-1042';

const cashierMessage: Record<TilloraReceiptState, string> = {
  unavailable: 'The print system is busy; the receipt will follow.',
  queued: 'Receipt waiting for the printer.',
  printing: 'Printing the receipt…',
  printed: 'Receipt printed.',
  waiting: 'The printer needs attention.',
  retrying: 'The printer failed; it will try again by itself.',
  stopped: 'The printer was stopped. Ask the manager to start it again.',
  failed: 'The receipt did not print. Look at the printer before you print again.',
  cancelled: 'The receipt was cancelled.',
  no_printer: 'No receipt printer is set up on this till. Ask the manager to choose one.',
};

function describe(outcome: TilloraReceiptOutcome): string {
  const reason = outcome.reason ? ` (${outcome.reason})` : '';
  return cashierMessage[outcome.state] + reason;
}

function describeError(error: TilloraInvokeError): string {
  if (error.endsWith(' not allowed by ACL')) return 'This page may not print: open it from the till application.';
  return `The till could not print (${error}).`;
}

const button = document.querySelector<HTMLButtonElement>('#print');
const status = document.querySelector<HTMLElement>('#answer');
const bridge = window.__TILLORA_SHELL__ ? window.__TILLORA_BRIDGE__ : undefined;
if (button && status && bridge) {
  button.hidden = false;
  let reprint = false;
  // Hears every outcome in order, the call's own answer first.
  const onEvent = bridge.transformCallback<TilloraReceiptOutcome>((outcome) => {
    status.textContent = describe(outcome);
    // A failed or cancelled receipt prints again only as a reprint; one that
    // never reached the printer simply prints.
    reprint = outcome.state === 'failed' || outcome.state === 'cancelled';
    button.disabled = !(reprint || outcome.state === 'no_printer' || outcome.state === 'unavailable');
    button.textContent = reprint ? 'Reprint receipt' : 'Print receipt';
  });
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await bridge.invoke('print_receipt', { receiptId: saleId, onEvent, reprint });
    } catch (error) {
      status.textContent = describeError(String(error));
      button.disabled = false;
    }
  });
}

export {};
