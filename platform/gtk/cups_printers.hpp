#pragma once
// The system's printers as libcups reports them. Every read opens its own
// short-lived connection with bounded waits, so a print system that is gone
// or frozen costs the main thread about a second.
#include <gtk/gtk.h>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// The printer list and the default destination as libcups resolves it
// (lpoptions, LPDEST, PRINTER, then the server's default).
PrinterState read_printer_state();

// A new page setup, owned by the caller: the default printer's default media
// as paper, all four margins 0. The toolkit's default paper when the print
// system names none.
GtkPageSetup* new_default_page_setup();

}  // namespace tillora::platform::gtk
