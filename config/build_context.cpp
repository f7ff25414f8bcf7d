/*
 * Assembles the start-up context from constants and one input, the frontend origin, and works out
 * the address that a window's page stands for. build_context normalises the origin through GLib
 * and keeps it as the frontend address; resolve_page_address joins relative pages onto such an
 * address. Text that GLib cannot parse comes back as an error.
 */
#include <glib.h>

#include <memory>

#include "config/context.hpp"
#include "config/default_icon.hpp"
#include "config/permission_tables.hpp"

namespace tillora::config {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

Result<UriPtr> parse_absolute(std::string_view text) {
  GError* raw_error = nullptr;
  std::string owned(text);
  UriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, &raw_error));
  if (!uri) {
    g_autoptr(GError) error = raw_error;
    return fail("invalid URL '" + owned + "': " + error->message);
  }
  return uri;
}

std::string to_string(GUri* uri) {
  g_autofree char* text = g_uri_to_string(uri);
  return text;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = "Tillora";
  w.size = {1280, 820};
  w.min_size = platform::LogicalSize{960, 640};
  w.center = true;
  w.background = platform::Rgba{241, 241, 238, 255};
  return w;
}

}  // namespace

Result<std::string> resolve_page_address(std::string_view page, std::string_view frontend_url) {
  // Comes first, as a join would give "/index.html" instead of the bare frontend address.
  if (page == "index.html") return std::string(frontend_url);
  std::string owned(page);
  if (g_uri_is_valid(owned.c_str(), G_URI_FLAGS_NONE, nullptr)) return owned;
  auto base = parse_absolute(frontend_url);
  if (!base) return fail(base.error());
  GError* raw_error = nullptr;
  UriPtr joined(g_uri_parse_relative(base->get(), owned.c_str(), G_URI_FLAGS_NONE, &raw_error));
  if (!joined) {
    g_autoptr(GError) error = raw_error;
    return fail("cannot resolve page address '" + owned + "': " + error->message);
  }
  return to_string(joined.get());
}

Result<Context> build_context(std::string_view frontend_origin) {
  Context ctx;
  AppConfig& c = ctx.config;
  c.product_name = "Tillora";
  c.version = "0.2.0";
  c.identifier = "com.tillora.desktop";

  // The slash gives the address the path "/", so the origin is expected without one at its end.
  auto front = parse_absolute(std::string(frontend_origin) + "/");
  if (!front) return fail(front.error());
  c.frontend_url = to_string(front->get());

  c.windows = {main_window()};

  ctx.permissions = build_permission_tables(frontend_origin);
  // A view of the compiled-in pixels, which last as long as the program.
  ctx.default_icon_rgba = default_icon();
  ctx.default_icon_size = kDefaultIconSide;
  return ctx;
}

}  // namespace tillora::config
