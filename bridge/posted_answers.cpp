#include "bridge/posted_answers.hpp"

#include "platform/web_origin.hpp"

namespace tillora::bridge {

PostedAnswers::PostedAnswers(platform::App& app) : app_(&app), queue_(std::make_shared<Queue>()) {}

void PostedAnswers::add(std::string window_label, std::optional<std::string> page_origin,
                        ipc::CallbackRun run) const {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->answers.push_back({std::move(window_label), std::move(page_origin), std::move(run)});
    if (queue_->flush_posted) return;
    queue_->flush_posted = true;
  }
  // The posted work holds the queue, so an answer given while the
  // application shuts down never reaches a queue that is gone.
  auto posted = app_->loop().post([app = app_, queue = queue_] { flush(*app, *queue); });
  if (!posted) {
    // The loop has ended: no page is left to answer.
    std::lock_guard lock(queue_->mutex);
    queue_->answers.clear();
    queue_->flush_posted = false;
  }
}

void PostedAnswers::flush(platform::App& app, Queue& queue) {
  std::vector<Answer> answers;
  {
    std::lock_guard lock(queue.mutex);
    answers.swap(queue.answers);
    queue.flush_posted = false;
  }
  std::vector<ipc::CallbackRun> batch;
  for (std::size_t first = 0; first < answers.size();) {
    // A run of answers for one window and one page origin, in the order given.
    const auto& head = answers[first];
    std::size_t end = first;
    std::size_t bytes = 0;
    batch.clear();
    while (end < answers.size() && answers[end].window_label == head.window_label &&
           answers[end].page_origin == head.page_origin &&
           (batch.empty() || bytes + answers[end].run.value.size() <= kAnswerBatchBytes)) {
      bytes += answers[end].run.value.size();
      batch.push_back(std::move(answers[end].run));
      ++end;
    }
    auto* window = app.find_window(head.window_label);
    if (window && platform::web_origin(window->native->current_url()) == head.page_origin)
      window->native->evaluate_script(ipc::run_callbacks_script(batch));
    first = end;
  }
}

}  // namespace tillora::bridge
