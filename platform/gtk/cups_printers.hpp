#pragma once
// The system's printers as libcups reports them. Every read opens its own
// short-lived connection with bounded waits, so a print system that is gone
// or frozen costs the main thread about a second.
#include <gtk/gtk.h>

#include <optional>

#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// The printer list, the default destination as libcups resolves it
// (lpoptions, LPDEST, PRINTER, then the server's default) and its default media.
PrinterState read_printer_state();

// A new page setup, owned by the caller: `media` as paper, all four margins 0.
// The toolkit's default paper when there is no media.
GtkPageSetup* new_page_setup(const std::optional<MediaSize>& media);

}  // namespace tillora::platform::gtk
