/// <reference path="../tillora.d.ts" />
// The receipt page's print button: shown only inside the shell, and each of
// the three answers turned into what the cashier should do next.

const cashierMessage: Record<TilloraPrintAnswer, string> = {
  printed: 'Receipt printed.',
  no_printer: 'No receipt printer is set up on this till. Ask the manager to choose one.',
  failed: 'The printer did not answer. Check it, then press Print again.',
};

function describeError(error: TilloraInvokeError): string {
  if (error.endsWith(' not allowed by ACL')) return 'This page may not print: open it from the till application.';
  return `The till could not print (${error}).`;
}

async function printReceipt(bridge: TilloraBridge): Promise<string> {
  try {
    const answer = await bridge.invoke('print_silent');
    return cashierMessage[answer];
  } catch (error) {
    return describeError(String(error));
  }
}

const button = document.querySelector<HTMLButtonElement>('#print');
const status = document.querySelector<HTMLElement>('#answer');
const bridge = window.__TILLORA_SHELL__ ? window.__TILLORA_BRIDGE__ : undefined;
if (button && status && bridge) {
  button.hidden = false;
  button.addEventListener('click', async () => {
    button.disabled = true;
    status.textContent = await printReceipt(bridge);
    button.disabled = false;
  });
}

export {};
