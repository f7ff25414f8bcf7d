#include "src/print/print_order.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tillora::print {
namespace {

// Places are taken 0, 1, 2; each row says in which order they are handed
// their turns (or give them up), and which turns must have run after each.
TEST(PrintOrder, TurnsRunInTheOrderOfThePlaces) {
  struct Step {
    int place;
    bool gives_up;
    std::vector<int> ran;  // all turns run so far
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"in order", {{0, false, {0}}, {1, false, {0, 1}}, {2, false, {0, 1, 2}}}},
      {"last first", {{2, false, {}}, {1, false, {}}, {0, false, {0, 1, 2}}}},
      {"middle first", {{1, false, {}}, {0, false, {0, 1}}, {2, false, {0, 1, 2}}}},
      {"the first gives up", {{1, false, {}}, {2, false, {}}, {0, true, {1, 2}}}},
      {"the middle gives up late", {{0, false, {0}}, {2, false, {0}}, {1, true, {0, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintOrder order;
    std::vector<std::optional<PrintOrder::Place>> places;
    for (int i = 0; i < 3; ++i) places.emplace_back(order.take_place());
    std::vector<int> ran;
    for (const auto& step : c.steps) {
      auto& place = places[static_cast<std::size_t>(step.place)];
      if (step.gives_up) {
        place.reset();
      } else {
        std::move(*place).take_turn([&ran, n = step.place] { ran.push_back(n); });
      }
      EXPECT_EQ(ran, step.ran) << "after place " << step.place;
    }
  }
}

TEST(PrintOrder, ATurnIsReleasedOnceItHasRun) {
  PrintOrder order;
  auto first = order.take_place();
  auto second = order.take_place();
  auto held = std::make_shared<int>(0);
  std::move(second).take_turn([held] {});
  EXPECT_EQ(held.use_count(), 2);
  std::move(first).take_turn(nullptr);
  EXPECT_EQ(held.use_count(), 1);
}

// A turn that takes the next place's turn itself, as a print step may when
// it is the one that ends the wait: nothing runs twice or waits for itself.
TEST(PrintOrder, ATurnMayHandOverAnotherPlace) {
  PrintOrder order;
  auto first = order.take_place();
  std::optional<PrintOrder::Place> second(order.take_place());
  std::vector<std::string> ran;
  std::move(first).take_turn([&] {
    ran.push_back("first");
    std::move(*second).take_turn([&] { ran.push_back("second"); });
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace tillora::print
