#pragma once
// Which downloads the shell saves: only those the hosted page in the top
// frame of the window `main` starts itself on the user's act, for files of the
// hosted origin. Every other download (a frame's, a foreign page's, one no
// gesture is behind, a file of another origin) is refused.
//
// The engine tells a download's start from neither its frame nor its
// gesture, so the rules keep, for every navigation it asks about, whether the
// top frame asked for it on the user's gesture (TopFrameRules judges the frame),
// and a download is saved only when the latest navigation to its address was so.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/navigation_policy.hpp"

namespace tillora::platform {

class DownloadRules {
 public:
  explicit DownloadRules(std::string home_origin) : home_(std::move(home_origin)) {}

  // Every navigation the engine asks about; `by_top` is TopFrameRules' judgement
  // of whether the top frame asked for it.
  void navigation_asked(const NavigationRequest& request, bool by_top);

  // A download of `url` while `top_url` is the window's committed top page:
  // whether it may be saved. A download answered is forgotten, so the one act
  // lets one download through.
  bool may_save(std::string_view window_label, std::string_view top_url, std::string_view url);
  // The same judgement, for a response the engine has yet to turn into a
  // download (which may_save then answers): nothing is forgotten.
  bool would_save(std::string_view window_label, std::string_view top_url, std::string_view url) const;

  // The web content process ended: the navigations it asked about are gone.
  void start_over() { asked_.clear(); }

 private:
  bool hosted(std::string_view url) const;

  std::string home_;
  struct Asked {
    std::string target;
    bool may_save;
  };
  std::deque<Asked> asked_;
};

}  // namespace tillora::platform
