#pragma once
// The paper a web view's page is printed on: as wide as the printer's paper,
// as long as the content within the lengths the page allows.
#include <gtk/gtk.h>

#include <optional>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/printing.hpp"

namespace tillora::platform::gtk {

// The page a silent print on `media` uses, the toolkit's default paper when
// there is no media. On a roll printer that cuts any length in `lengths`, the
// paper is as long as the content; otherwise it is the paper whole, with
// content longer than that on further pages of its length, since a queue of
// fixed sizes turns and scales a shorter page onto its paper.
ReceiptPage silent_print_page(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths);

// The paper length for `content_mm` of content on `page`: the content's, at
// least the page's minimum, at most its maximum when it has one.
double paper_length_mm(const ReceiptPage& page, double content_mm);

// Portrait paper `width_mm` by `length_mm`, all four margins 0.
GObjectPtr<GtkPageSetup> new_page_setup(double width_mm, double length_mm);

}  // namespace tillora::platform::gtk
