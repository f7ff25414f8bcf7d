#pragma once
// Keeps print steps in the order their calls arrived. Each call reads the
// printer state on a thread of its own, and against a slow print system those
// reads end in any order; the steps that follow them still reach the main
// thread one call after another.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tillora::print {

class PrintOrder {
  struct State;

 public:
  // One call's place in the order. Move-only; a place destroyed before its
  // turn gives the turn up, so the calls after it go on.
  class Place {
   public:
    Place(Place&& other) noexcept = default;
    Place& operator=(Place&&) = delete;
    Place(const Place&) = delete;
    ~Place();

    // Runs `turn` once every earlier place has had its turn or given it up;
    // at once when that is already so, else on the thread that ends the wait.
    // An empty `turn` only gives the turn up.
    void take_turn(std::function<void()> turn) &&;

   private:
    friend class PrintOrder;
    Place(std::shared_ptr<State> state, std::uint64_t number) : state_(std::move(state)), number_(number) {}
    std::shared_ptr<State> state_;
    std::uint64_t number_ = 0;
  };

  PrintOrder();
  // Any thread; the order is that of these calls.
  Place take_place();

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t next_place = 0;
    std::uint64_t next_turn = 0;
    std::map<std::uint64_t, std::function<void()>> ready;
    // One thread at a time runs the turns that are due, outside the lock.
    bool running = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tillora::print
