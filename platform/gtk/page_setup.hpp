#pragma once
// The paper and margins a silent print uses, as the toolkit takes them.
#include <gtk/gtk.h>

#include <optional>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// `media` as paper, all four margins 0; the toolkit's default paper when there
// is no media.
GObjectPtr<GtkPageSetup> new_page_setup(const std::optional<MediaSize>& media);

}  // namespace tillora::platform::gtk
