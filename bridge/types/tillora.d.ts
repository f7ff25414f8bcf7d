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

/** The commands of the program that a hosted page may call. */
type TilloraCommand = 'print_silent' | 'smoke_done' | 'smoke_log';

/** Every refusal by the permission tables: a foreign page, another window, a command not granted. */
type TilloraNotAllowedError<Command extends string = string> = `Command ${Command} not allowed by ACL`;
/** A command that passed the permission tables but that the program does not serve. */
type TilloraNotFoundError<Command extends string = string> = `Command ${Command} not found`;
/** A `plugin:<name>|<command>` call naming no registered extension. */
type TilloraPluginNotFoundError = `plugin ${string} not found`;
/** The shell faults `print_silent` reports, beside its three answers. */
type TilloraPrintError =
  | "current webview is not the window's own webview"
  | `runtime error: ${string}`;

/**
 * The rejection texts of `invoke`. A request the shell cannot read rejects
 * with a plain-text description of the fault (for example
 * "unknown content type"), the last member here.
 */
type TilloraInvokeError =
  | TilloraNotAllowedError
  | TilloraNotFoundError
  | TilloraPluginNotFoundError
  | TilloraPrintError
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
  /** Declared commands the program answers as not found. */
  invoke(command: 'smoke_done' | 'smoke_log', payload?: TilloraPayload, options?: TilloraInvokeOptions): Promise<never>;
  /** Any other command: refused, unless a later shell grants it. */
  invoke<Command extends string>(
    command: Command extends TilloraCommand ? never : Command,
    payload?: TilloraPayload,
    options?: TilloraInvokeOptions,
  ): Promise<unknown>;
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
