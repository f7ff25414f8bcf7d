// Entry point of the backend module: the program looks this symbol up once
// start-up has decided that this process is the running instance.
#include "platform/gtk/gtk_backend.hpp"

extern "C" __attribute__((visibility("default"))) tillora::platform::Backend* tillora_create_backend() {
  return new tillora::platform::gtk::GtkBackend();
}
