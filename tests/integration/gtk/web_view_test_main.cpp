// The window tests run with a home of their own: the downloads the shell
// saves land there and go with it. What the shell logs is kept to be read.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tests/integration/gtk/guarded_window.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_autofree char* home = g_dir_make_tmp("tillora-window-test-XXXXXX", nullptr);
  if (!home) return 1;
  g_setenv("HOME", home, TRUE);
  g_setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), TRUE);
  gtk_init(&argc, &argv);
  tillora::platform::gtk::testing::keep_process_output();
  const int failed = RUN_ALL_TESTS();
  const char* remove[] = {"rm", "-rf", "--", home, nullptr};
  g_spawn_sync(nullptr, const_cast<char**>(remove), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  return failed;
}
