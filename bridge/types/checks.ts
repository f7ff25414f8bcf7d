// Uses of the declarations that must not compile: each line below the
// marker is an error the declarations exist to catch.
/// <reference path="./tillora.d.ts" />

async function misuses(bridge: TilloraBridge): Promise<void> {
  const answer = await bridge.invoke('print_silent');
  // @ts-expect-error a print answer is one of three words
  const other: 'done' = answer;
  // @ts-expect-error print_silent takes no payload
  await bridge.invoke('print_silent', { printer: 'Kitchen' });
  // @ts-expect-error the marker may be missing outside the shell
  const inside: true = window.__TILLORA_SHELL__;
  // @ts-expect-error the bridge may be missing outside the shell
  window.__TILLORA_BRIDGE__.invoke('print_silent');
  // @ts-expect-error the globals are read-only
  window.__TILLORA_SHELL__ = true;
  // @ts-expect-error a refusal names the command it refused
  const refusal: TilloraNotAllowedError<'print_silent'> = 'Command smoke_log not allowed by ACL';
  // @ts-expect-error a receipt needs the sale's id
  await bridge.invoke('print_receipt', {});
  const outcome = await bridge.invoke('print_receipt', { receiptId: 'R-1' });
  // @ts-expect-error a receipt's state is one of its ten
  const done: 'done' = outcome.state;
  const status = await bridge.invoke('receipt_status', { receiptId: 'R-1' });
  // @ts-expect-error a receipt the shell never saw is "unknown", not an outcome
  const state: TilloraReceiptState = status.state;
  void done;
  void state;
  void other;
  void inside;
  void refusal;
}

void misuses;
export {};
