/*
 * Builds the window shell's start-up description from the configuration, step by step. The first
 * step that fails returns its error, so a caller never gets a partly filled description.
 */
#include "src/lib/app_description.hpp"

#include "os/os.hpp"
#include "platform/web_origin.hpp"

namespace tillora::lib {

Result<platform::AppDescription> describe_app(const config::Context& context) {
  const auto& config = context.config;
  platform::AppDescription description;
  description.identifier = config.identifier;
  auto data = os::app_data_directory(config.identifier);
  if (!data) return fail(data.error());
  description.data_directory = std::move(*data);
  auto origin = platform::web_origin(config.frontend_url);
  if (!origin) return fail("the frontend address " + config.frontend_url + " has no web origin");
  description.page_script_origin = std::move(*origin);
  for (const auto& window : config.windows) {
    // Skipped before its address is resolved, so a bad address in a window that is not made at
    // start does not fail the whole description.
    if (!window.create) continue;
    auto url = config::resolve_page_address(window.url, config.frontend_url);
    if (!url) return fail(url.error());
    platform::WindowSpec spec{window};
    spec.url = std::move(*url);
    description.windows.push_back(std::move(spec));
  }
  // The icon is square, so one size serves as width and height; its pixels are copied out of the
  // context.
  description.icon = platform::IconImage{
      context.default_icon_size, context.default_icon_size,
      std::vector<unsigned char>(context.default_icon_rgba.begin(), context.default_icon_rgba.end())};
  return description;
}

}  // namespace tillora::lib
