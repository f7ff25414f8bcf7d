#pragma once
// What the application object is told about the program it runs: its
// identifier, where its web data lives, its windows and its icon. The program
// fills it in from its own configuration.
#include <string>
#include <vector>

#include "platform/window_spec.hpp"

namespace tillora::platform {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // width * height * 4 bytes, rows from the top
};

struct AppDescription {
  // The name the desktop and the single running copy know the program by.
  std::string identifier;
  // Cookies and local storage.
  std::string data_directory;
  // Created in this order once the loop runs, with their page addresses
  // resolved; the page scripts are the application object's to add.
  std::vector<WindowSpec> windows;
  // The one origin whose top-level pages get the page scripts.
  std::string page_script_origin;
  IconImage icon;
  // A till locked to its page: full screen, no menu bar, no context menu,
  // nothing a user can close it with.
  bool kiosk = false;
  // The engine's developer extras and an inspector reachable from this machine only.
  bool inspect = false;
};

}  // namespace tillora::platform
