#include "platform/gtk/page_setup.hpp"

namespace tillora::platform::gtk {

GObjectPtr<GtkPageSetup> new_page_setup(const std::optional<MediaSize>& media) {
  GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
  gtk_page_setup_set_top_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup.get(), 0.0, GTK_UNIT_POINTS);
  if (media) {
    g_autoptr(GtkPaperSize) paper = gtk_paper_size_new_custom(media->name.c_str(), media->name.c_str(),
                                                              media->width_mm, media->height_mm, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(setup.get(), paper);
  }
  return setup;
}

}  // namespace tillora::platform::gtk
