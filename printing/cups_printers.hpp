#pragma once
// The system's printers as libcups reports them, for any backend on a system
// that prints through CUPS. Every read opens its own short-lived connection
// with bounded waits, so a print system that is gone or frozen costs the
// caller about a second. Reads on several threads at once are safe: each has
// its own connection, and libcups keeps the rest of its state per thread.
#include "platform/printing.hpp"

namespace tillora::printing {

// The printer list, the default destination as libcups resolves it
// (lpoptions, LPDEST, PRINTER, then the server's default) and its default media.
platform::PrinterState read_printer_state();

}  // namespace tillora::printing
