#include "platform/download_policy.hpp"

#include <algorithm>

#include "platform/web_origin.hpp"

namespace tillora::platform {
namespace {

// As many navigations as are in flight at once; the oldest go first.
constexpr std::size_t kAskedKept = 32;
constexpr std::string_view kMainWindow = "main";

}  // namespace

bool DownloadRules::hosted(std::string_view url) const {
  // A blob the hosted page made (an export built in the page) has its origin.
  constexpr std::string_view blob = "blob:";
  if (url.substr(0, blob.size()) == blob) url.remove_prefix(blob.size());
  return web_origin(url) == home_;
}

void DownloadRules::navigation_asked(const NavigationRequest& request, bool by_top) {
  // A reload or a history step is no act of saving, whoever took it.
  const bool saving_act = request.kind == NavigationKind::link || request.kind == NavigationKind::form ||
                          request.kind == NavigationKind::other;
  asked_.push_back({request.target, by_top && request.user_gesture && saving_act});
  if (asked_.size() > kAskedKept) asked_.pop_front();
}

bool DownloadRules::would_save(std::string_view window_label, std::string_view top_url, std::string_view url) const {
  if (window_label != kMainWindow || !hosted(top_url) || !hosted(url)) return false;
  // The latest navigation to the address is the one that became the download.
  const auto latest = std::find_if(asked_.rbegin(), asked_.rend(), [&](const Asked& a) { return a.target == url; });
  return latest != asked_.rend() && latest->may_save;
}

bool DownloadRules::may_save(std::string_view window_label, std::string_view top_url, std::string_view url) {
  const bool allowed = would_save(window_label, top_url, url);
  std::erase_if(asked_, [&](const Asked& a) { return a.target == url; });
  return allowed;
}

}  // namespace tillora::platform
