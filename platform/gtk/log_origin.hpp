#pragma once
// How the GTK backend's log lines name an address: by its origin alone, since
// a page's paths and queries may carry what a log must not.
#include <string>

namespace tillora::platform::gtk {

// The address's web origin, or what kind of address it is ("a data: address",
// "an address with no scheme", "an unknown address" for none).
std::string origin_for_log(const char* uri);

}  // namespace tillora::platform::gtk
