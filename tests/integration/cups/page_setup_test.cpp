// The page setup a silent print takes from what the CUPS reader found.
#include <gtk/gtk.h>

#include "platform/gtk/page_setup.hpp"
#include "printing/cups_printers.hpp"
#include "tests/integration/cups/private_print_system.hpp"

namespace tillora::printing {
namespace {

using test_support::PrivatePrintSystem;

// Exact comparison is meant: even a tiny margin would take paper from the receipt.
void expect_zero_margins(GtkPageSetup* setup) {
  EXPECT_EQ(gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS), 0.0);
  EXPECT_EQ(gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS), 0.0);
}

TEST_F(PrivatePrintSystem, SilentPrintTakesTheDefaultPrintersPaperWhole) {
  add_queue("kitchen", "Kitchen Receipts");
  set_default("kitchen");

  // The default must be set before the state is read, since the paper comes from the default
  // printer.
  const auto page = platform::gtk::silent_print_page(read_printer_state().default_media, read_printer_state().custom_lengths);
  // The receipt queue's 226.8 x 566.9 pt page, in millimetres.
  EXPECT_NEAR(page.width_mm, 80.0, 0.1);
  // This paper has one fixed length, so both bounds are equal: 566.9 / 72 * 25.4 is 200.0 mm.
  EXPECT_NEAR(page.min_length_mm, 200.0, 0.1);
  EXPECT_NEAR(page.max_length_mm, 200.0, 0.1);
}

TEST_F(PrivatePrintSystem, SilentPrintOnARollFollowsTheContentWithinTheRollsLengths) {
  add_device_queue("roll", "ok");
  set_default("roll");

  const auto printers = read_printer_state();
  const auto page = platform::gtk::silent_print_page(printers.default_media, printers.custom_lengths);
  // The roll driver's 226.8 pt width and its custom lengths of 70.9 to 2834.6 pt.
  EXPECT_NEAR(page.width_mm, 80.0, 0.1);
  // The bounds are the roll's own limits converted: 70.9 pt is 25.0 mm and 2834.6 pt is 1000.0 mm.
  EXPECT_NEAR(page.min_length_mm, 25.0, 0.1);
  EXPECT_NEAR(page.max_length_mm, 1000.0, 0.1);
}

// A queue exists but is not made the default, so its 80 mm paper must not be picked up.
TEST_F(PrivatePrintSystem, SilentPrintWithoutADefaultTakesTheToolkitPaper) {
  add_queue("kitchen", "Kitchen Receipts");

  const auto page = platform::gtk::silent_print_page(read_printer_state().default_media, read_printer_state().custom_lengths);
  // A null name asks GTK for its default paper, which depends on the locale, so the expected size
  // is read here and not written as numbers.
  g_autoptr(GtkPaperSize) toolkit_default = gtk_paper_size_new(nullptr);
  EXPECT_NEAR(page.width_mm, gtk_paper_size_get_width(toolkit_default, GTK_UNIT_MM), 0.01);
  EXPECT_NEAR(page.min_length_mm, gtk_paper_size_get_height(toolkit_default, GTK_UNIT_MM), 0.01);
  EXPECT_NEAR(page.max_length_mm, gtk_paper_size_get_height(toolkit_default, GTK_UNIT_MM), 0.01);
}

TEST(PageSetup, PaperOfTheGivenSizeAtZeroMargins) {
  const auto setup = platform::gtk::new_page_setup(80, 57);
  ASSERT_TRUE(setup);
  // The paper still belongs to the setup, so it is not freed here.
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup.get());
  EXPECT_NEAR(gtk_paper_size_get_width(paper, GTK_UNIT_MM), 80.0, 0.01);
  EXPECT_NEAR(gtk_paper_size_get_height(paper, GTK_UNIT_MM), 57.0, 0.01);
  // At 80 by 57 mm the paper is wider than it is long, yet it must stay portrait, or width and
  // length would change places.
  EXPECT_EQ(gtk_page_setup_get_orientation(setup.get()), GTK_PAGE_ORIENTATION_PORTRAIT);
  expect_zero_margins(setup.get());
}

}  // namespace
}  // namespace tillora::printing
