// What a page of the hosted Tillora application sees of the till shell it
// runs in. Both globals exist only inside the shell, so they are optional
// here: a page that runs in a plain browser tab as well must test for them.
// Reference this file from the page's code (/// <reference path="…/tillora.d.ts" />)
// or list it in the project's tsconfig.json.

/** The answers of `print_silent`: what became of the receipt on screen. */
type TilloraPrintAnswer =
  /** The print job was handed to the default printer; the print system's queue takes it from here. */
  | 'printed'
  /** Nothing was printed: no printer is set up, or the default one is a virtual one (PDF, XPS, fax, …) or refuses jobs. */
  | 'no_printer'
  /** The shell could not print within 30 seconds; the receipt may still come out later. */
  | 'failed';

/**
 * Where a receipt of `print_receipt` stands. Final: `printed`, `failed`,
 * `cancelled`, `no_printer`, and `unavailable` once no job was made.
 */
type TilloraReceiptState =
  /** The print system did not answer in time: a passing stall, not a missing printer. Nothing was printed so far. */
  | 'unavailable'
  /** The print system holds the job and has not started it. */
  | 'queued'
  /** The job is being sent to the printer. */
  | 'printing'
  /** The printer took all of the receipt. */
  | 'printed'
  /** A printer problem holds the job; `reason` names it (`media-empty`, `offline`, `cover-open`, …). */
  | 'waiting'
  /** The job failed and the print system will try again, at `retryAt` where it says when. */
  | 'retrying'
  /** The queue or the job was stopped: someone has to start the printer again; the job then prints. */
  | 'stopped'
  /** The print system gave up on the job; parts of it may have come out. */
  | 'failed'
  /** The job was cancelled (by a person or the printer's driver). */
  | 'cancelled'
  /** No usable printer: none set up, a virtual one as default, or one that refuses jobs. Nothing was printed. */
  | 'no_printer';

/** The cash drawer kick asked for with `drawer: true`. */
type TilloraDrawerState =
  /** It will be kicked once the receipt is printed. */
  | 'pending'
  /** The printer took the kick. */
  | 'opened'
  /** The kick did not reach the printer. */
  | 'failed'
  /** The receipt did not print, so the drawer stayed shut. */
  | 'not_opened';

/** What became of a receipt, as `print_receipt`, `receipt_status` and `onEvent` tell it. */
interface TilloraReceiptOutcome {
  readonly receiptId: string;
  readonly state: TilloraReceiptState;
  /** This job's printer problem, or why it failed. */
  readonly reason?: string;
  /** A printer problem that was there before the job started: perhaps old news. */
  readonly lastKnownReason?: string;
  /** The print system's job number. */
  readonly jobId?: number;
  /** How many times the print system has started the job. */
  readonly attempts: number;
  /** When the state last changed, in UTC ("2026-12-21T09:30:05.123Z"). */
  readonly at: string;
  /** With `retrying`: when the print system tries again. */
  readonly retryAt?: string;
  readonly drawer?: TilloraDrawerState;
  /** A reprint: the earlier attempt failed or was cancelled but may have come out in part. */
  readonly earlierMayHavePrinted?: true;
}

interface TilloraPrintReceiptPayload {
  /** The page's own id of the sale: 1 to 64 characters of A–Z a–z 0–9 . _ : - */
  receiptId: string;
  /** An id from `transformCallback(callback)` (not `once`): hears every outcome, the answer's first, until a final one. */
  onEvent?: number;
  /** Kick the cash drawer once the receipt has printed. */
  drawer?: boolean;
  /** Print again a receipt that failed or was cancelled. */
  reprint?: boolean;
}

/** The answers of `open_drawer`. */
type TilloraDrawerAnswer = 'opened' | 'failed' | 'no_printer';

/** The commands of the program that a hosted page may call. */
type TilloraCommand =
  | 'print_silent'
  | 'print_receipt'
  | 'receipt_status'
  | 'open_drawer'
  | 'smoke_done'
  | 'smoke_log';

/** Every refusal by the permission tables: a foreign page, another window, a command not granted. */
type TilloraNotAllowedError<Command extends string = string> = `Command ${Command} not allowed by ACL`;
/** A command that passed the permission tables but that the program does not serve. */
type TilloraNotFoundError<Command extends string = string> = `Command ${Command} not found`;
/** The shell faults `print_silent` reports, beside its three answers. */
type TilloraPrintError =
  | "current webview is not the window's own webview"
  | `runtime error: ${string}`;
/** A `print_receipt` or `receipt_status` payload the shell refuses. */
type TilloraReceiptRequestError =
  | 'receiptId must be a string of 1 to 64 characters, each one of A-Z a-z 0-9 . _ : -'
  | 'onEvent must be a callback id from transformCallback'
  | `${'drawer' | 'reprint'} must be true or false`
  | 'print_receipt takes an object: { receiptId, onEvent?, drawer?, reprint? }'
  | 'receipt_status takes an object: { receiptId }';

/**
 * The rejection texts of `invoke`. A request the shell cannot read rejects
 * with a plain-text description of the fault (for example
 * "unknown content type"), the last member here.
 */
type TilloraInvokeError =
  | TilloraNotAllowedError
  | TilloraNotFoundError
  | TilloraPrintError
  | TilloraReceiptRequestError
  /** A payload or options the page cannot send: nothing reached the shell. */
  | `the call cannot be sent: ${string}`
  | (string & {});

/**
 * A payload sent as JSON, or, for an ArrayBuffer, a typed array or a plain
 * array, sent as raw bytes.
 */
type TilloraPayload = Record<string, unknown> | Map<string, unknown> | ArrayBuffer | ArrayBufferView | number[];

interface TilloraInvokeOptions {
  /** Extra request headers; the bridge's own four override any of the same name. */
  headers?: HeadersInit;
}

interface TilloraBridge {
  /**
   * Prints what the window shows now (the receipt) on the default printer,
   * with no dialog. Resolves with one of three answers; rejects only with a
   * shell fault or, outside the hosted origin or window `main`, with
   * "Command print_silent not allowed by ACL".
   */
  invoke(command: 'print_silent', payload?: Record<string, never>, options?: TilloraInvokeOptions): Promise<TilloraPrintAnswer>;
  /**
   * Prints the receipt on screen once per `receiptId` and answers within 5
   * seconds with where it stands; `onEvent` then hears every change until a
   * final state. A known `receiptId` prints nothing and answers its outcome.
   */
  invoke(command: 'print_receipt', payload: TilloraPrintReceiptPayload, options?: TilloraInvokeOptions): Promise<TilloraReceiptOutcome>;
  /** The latest outcome of a receipt, also after a reload or a restart of the till. */
  invoke(command: 'receipt_status', payload: { receiptId: string }, options?: TilloraInvokeOptions): Promise<TilloraReceiptOutcome | 'unknown'>;
  /** Kicks the cash drawer (a no-sale opening). */
  invoke(command: 'open_drawer', payload?: Record<string, never>, options?: TilloraInvokeOptions): Promise<TilloraDrawerAnswer>;
  /** Declared commands the program answers as not found. */
  invoke(command: 'smoke_done' | 'smoke_log', payload?: TilloraPayload, options?: TilloraInvokeOptions): Promise<never>;
  /** Any other command: refused, unless a later shell grants it. */
  invoke<Command extends string>(
    command: Command extends TilloraCommand ? never : Command,
    payload?: TilloraPayload,
    options?: TilloraInvokeOptions,
  ): Promise<unknown>;
  /**
   * Registers `callback` for the shell to call with a value and answers its
   * id; with `once` it is forgotten after its first call. For `onEvent`.
   */
  transformCallback<T>(callback: (value: T) => void, once?: boolean): number;
  /** Forgets a callback registered with `transformCallback`. */
  unregisterCallback(id: number): void;
  /** The address of `path` on a shell scheme; this shell serves no files, so such addresses find nothing. */
  convertFileSrc(path: string, scheme?: string): string;
  readonly extensions: Readonly<Record<string, unknown>>;
}

interface Window {
  /** `true`, read-only, inside the shell; absent in a browser. */
  readonly __TILLORA_SHELL__?: true;
  /** The command bridge; present in the hosted application's pages and, powerless, in any other. */
  readonly __TILLORA_BRIDGE__?: TilloraBridge;
}
