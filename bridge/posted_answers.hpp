#pragma once
// Answers to posted calls go back as scripts run in the calling pages. They
// are gathered and run once per turn of the main loop, several in one script:
// with many calls in flight, one script carrying a batch of answers costs the
// engine and the page far less than a script each.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ipc/posted_message.hpp"
#include "platform/app.hpp"

namespace tillora::bridge {

// A batch's values stay under this size together, so that a burst of large
// answers does not become one huge script; a larger answer goes alone.
inline constexpr std::size_t kAnswerBatchBytes = 256 * 1024;

// A handle to the queue of answers waiting for their pages; copies share it.
class PostedAnswers {
 public:
  explicit PostedAnswers(platform::App& app);

  // From any thread. The answer runs in the window's page only if that page
  // still has the origin of the page that made the call; otherwise it is
  // told nothing.
  void add(std::string window_label, std::optional<std::string> page_origin, ipc::CallbackRun run) const;

 private:
  struct Answer {
    std::string window_label;
    std::optional<std::string> page_origin;
    ipc::CallbackRun run;
  };
  struct Queue {
    std::mutex mutex;
    std::vector<Answer> answers;
    bool flush_posted = false;
  };
  static void flush(platform::App& app, Queue& queue);

  platform::App* app_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace tillora::bridge
