#include "platform/navigation_policy.hpp"

#include <algorithm>
#include <utility>

#include "platform/web_origin.hpp"

namespace tillora::platform {
namespace {

// Enough for the navigations in flight at once; the oldest go first.
constexpr std::size_t kAskedKept = 32;

// A blob page has the origin of the page that made it.
std::optional<std::string> page_origin(std::string_view url) {
  constexpr std::string_view blob = "blob:";
  if (url.substr(0, blob.size()) == blob) return web_origin(url.substr(blob.size()));
  return web_origin(url);
}

}  // namespace

bool TopFrameRules::hosted(std::string_view url) const { return page_origin(url) == home_; }

void TopFrameRules::frame_shown(bool main_frame, std::string_view url,
                                const std::vector<std::string>& ancestor_origins) {
  reports_arrive_ = true;
  if (main_frame) {
    hosted_sub_frame_ = false;
    return;
  }
  // No ancestors read is no proof that only hosted pages frame it.
  const bool framed_by_another_origin =
      ancestor_origins.empty() ||
      std::ranges::any_of(ancestor_origins, [&](const std::string& origin) { return origin != home_; });
  if (hosted(url) && framed_by_another_origin) hosted_sub_frame_ = true;
}

void TopFrameRules::user_acted(bool in_main_frame) { last_act_in_top_ = in_main_frame; }

bool TopFrameRules::asked_by_top(const NavigationRequest& request, std::string_view top_url) const {
  // Only the hosted page is kept: the shell's own first load, and whatever a
  // page of another origin does once the user went there, are not judged.
  if (!hosted(top_url)) return true;
  const auto referrer = web_origin(request.referrer);
  switch (request.kind) {
    case NavigationKind::reload:
    case NavigationKind::form_resubmitted:
      // The top frame reloads only its own page; any other address is a
      // frame's own, which the top may not take over.
      return request.target == top_url && top_own_;
    case NavigationKind::back_forward:
      // A history step names no frame, carries the referrer its page had
      // when first shown, and is no gesture even when the top page takes it
      // in its handler of the user's tap: any frame may have taken it.
      return false;
    case NavigationKind::link:
    case NavigationKind::form:
    case NavigationKind::other:
      break;
  }
  // The user's act in the top frame, unless the navigation came from a page
  // of another origin to which the top frame passed the gesture on.
  if (request.user_gesture && last_act_in_top_ && (!referrer || *referrer == home_)) return true;
  // The hosted page's own script: the hosted origin as referrer, while no
  // sub-frame shows a hosted page that could have sent it, from a top page that
  // no frame sent there. Without the web process's reports nothing is known
  // of the frames.
  return reports_arrive_ && top_own_ && !hosted_sub_frame_ && referrer == home_;
}

void TopFrameRules::navigation_asked(const NavigationRequest& request, std::string_view top_url) {
  asked_.push_back({request.target, asked_by_top(request, top_url)});
  if (asked_.size() > kAskedKept) asked_.pop_front();
}

TopNavigation TopFrameRules::judge_top_response(std::string_view target, std::string_view top_url) {
  const auto origin = web_origin(target);
  if (!origin) return TopNavigation::refused_scheme;
  // The latest navigation to the address is the one answered; whatever a
  // frame asked for the same address before has no say.
  const auto latest = std::find_if(asked_.rbegin(), asked_.rend(), [&](const Asked& a) { return a.target == target; });
  const bool by_top = latest != asked_.rend() && latest->by_top;
  std::erase_if(asked_, [&](const Asked& a) { return a.target == target; });
  if (*origin == home_ || !hosted(top_url)) {
    pending_own_ = by_top;
    return TopNavigation::allowed;
  }
  if (!by_top) return TopNavigation::refused_not_asked;
  pending_own_ = true;
  return TopNavigation::allowed;
}

void TopFrameRules::top_committed() {
  top_own_ = std::exchange(pending_own_, false);
  hosted_sub_frame_ = false;
  last_act_in_top_ = false;
}

void TopFrameRules::start_over() {
  asked_.clear();
  pending_own_ = false;
  hosted_sub_frame_ = false;
  last_act_in_top_ = false;
}

}  // namespace tillora::platform
