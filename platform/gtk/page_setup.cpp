#include "platform/gtk/page_setup.hpp"

#include <algorithm>
#include <cmath>

namespace tillora::platform::gtk {

ReceiptPage silent_print_page(const std::optional<MediaSize>& media, const std::optional<LengthRange>& lengths) {
  if (media && lengths) return ReceiptPage{media->width_mm, lengths->min_mm, lengths->max_mm};
  if (media) return ReceiptPage{media->width_mm, media->height_mm, media->height_mm};
  g_autoptr(GtkPaperSize) paper = gtk_paper_size_new(nullptr);
  const double length_mm = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
  return ReceiptPage{gtk_paper_size_get_width(paper, GTK_UNIT_MM), length_mm, length_mm};
}

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace

double paper_length_mm(const ReceiptPage& page, double content_mm) {
  // The engine writes its pages in whole points, the nearest to the paper's
  // size: lengths are chosen in whole points, the content's rounded up so
  // that it still fits.
  double length_pt = std::max(std::round(page.min_length_mm * kPointsPerMm), std::ceil(content_mm * kPointsPerMm));
  if (page.max_length_mm > 0) length_pt = std::min(length_pt, std::round(page.max_length_mm * kPointsPerMm));
  return length_pt / kPointsPerMm;
}

GObjectPtr<GtkPageSetup> new_page_setup(double width_mm, double length_mm) {
  GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  // A custom size is what the print system's driver is asked for as it is,
  // rather than the nearest of its named sizes.
  g_autofree char* name = g_strdup_printf("tillora_%dx%dmm", static_cast<int>(std::lround(width_mm)),
                                          static_cast<int>(std::lround(length_mm)));
  g_autoptr(GtkPaperSize) paper = gtk_paper_size_new_custom(name, name, width_mm, length_mm, GTK_UNIT_MM);
  gtk_page_setup_set_paper_size(setup.get(), paper);
  return setup;
}

}  // namespace tillora::platform::gtk
