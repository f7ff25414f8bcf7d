/*
 * Runs turns in the order their places were taken, whichever is handed in first. The shared State
 * holds early turns until those before them have come in, and one thread at a time runs them.
 */
#include "src/print/print_order.hpp"

#include <utility>

namespace tillora::print {

PrintOrder::PrintOrder() : state_(std::make_shared<State>()) {}

PrintOrder::Place PrintOrder::take_place() {
  std::lock_guard lock(state_->mutex);
  return Place(state_, state_->next_place++);
}

PrintOrder::Place::~Place() {
  // Without this empty turn, a dropped place would hold back every later number.
  if (state_) std::move(*this).take_turn(nullptr);
}

void PrintOrder::Place::take_turn(std::function<void()> turn) && {
  const auto state = std::exchange(state_, nullptr);
  if (!state) return;
  std::unique_lock lock(state->mutex);
  state->ready.emplace(number_, std::move(turn));
  if (state->running) return;
  state->running = true;
  // Turn 1 handed in while 0 is due only waits; handing in 0 then runs both on that thread.
  for (auto due = state->ready.find(state->next_turn); due != state->ready.end();
       due = state->ready.find(state->next_turn)) {
    auto next = std::move(due->second);
    state->ready.erase(due);
    ++state->next_turn;
    lock.unlock();
    // Whatever the turn holds is released before the next one runs.
    if (next) std::exchange(next, nullptr)();
    lock.lock();
  }
  state->running = false;
}

}  // namespace tillora::print
