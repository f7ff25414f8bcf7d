#pragma once
// Who may send the top frame away from the hosted application: the top frame
// itself, by the user's act in it or by the hosted page's own script. The web
// engine asks about every frame's navigations alike and names neither the
// frame that started one nor, until its response, the frame it loads, so the
// rules rest on what does name frames: the web process's reports of which page
// each frame shows and of which frame the user last acted in, and the
// referrer, which a page may drop but cannot forge.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tillora::platform {

enum class NavigationKind { link, form, back_forward, reload, form_resubmitted, other };

// A navigation as the engine asks about it, in whichever frame.
struct NavigationRequest {
  std::string target;
  NavigationKind kind = NavigationKind::other;
  // The engine's: a gesture of the user's is behind it, in any frame.
  bool user_gesture = false;
  std::string referrer;
};

enum class TopNavigation { allowed, refused_scheme, refused_not_asked };

// One per web view, fed in the order the engine and the web process report.
class TopFrameRules {
 public:
  explicit TopFrameRules(std::string home_origin) : home_(std::move(home_origin)) {}

  // From the web process: a frame shows a new page, reported before its
  // scripts run, with the origins of the frames it is in; the user pressed,
  // touched or typed in a frame.
  void frame_shown(bool main_frame, std::string_view url, const std::vector<std::string>& ancestor_origins);
  void user_acted(bool in_main_frame);

  // Every navigation the engine asks about while `top_url` is the top page.
  // Whether the top frame asked for it is settled now, against the frames as
  // they are, and kept in case the response is the top frame's.
  void navigation_asked(const NavigationRequest& request, std::string_view top_url);
  // Whether the top frame asked for the navigation, judged against the frames as they are now.
  bool asked_by_top(const NavigationRequest& request, std::string_view top_url) const;
  // The top frame's response for `target`.
  TopNavigation judge_top_response(std::string_view target, std::string_view top_url);
  // A new page in the top frame.
  void top_committed();
  // The web content process ended: the navigations it asked about are gone.
  void start_over();

 private:
  bool hosted(std::string_view url) const;

  std::string home_;
  // The top page came by the top frame's or the shell's own doing, not
  // because a frame sent the window there.
  bool top_own_ = true;
  bool pending_own_ = false;
  // A sub-frame inside a frame of another origin has shown a page of the
  // hosted origin since the top page came: the hosted origin as referrer then
  // no longer names the top frame. Hosted pages only hosted pages frame are
  // the hosted application's own, at addresses no other origin can choose.
  bool hosted_sub_frame_ = false;
  bool last_act_in_top_ = false;
  bool reports_arrive_ = false;
  struct Asked {
    std::string target;
    bool by_top;
  };
  std::deque<Asked> asked_;
};

}  // namespace tillora::platform
