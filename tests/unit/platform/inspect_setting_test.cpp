#include "platform/inspect_setting.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tillora::platform {
namespace {

TEST(InspectSetting, AskedForAndWhere) {
  struct Case {
    const char* setting;
    bool asked;
    int port;
  };
  const std::vector<Case> cases = {
      {nullptr, false, kInspectorPort}, {"", false, kInspectorPort},     {"0", false, kInspectorPort},
      {"1", true, kInspectorPort},      {"yes", true, kInspectorPort},   {"9333", true, 9333},
      {"1024", true, 1024},             {"65535", true, 65535},          {"1023", true, kInspectorPort},
      {"65536", true, kInspectorPort},  {"80", true, kInspectorPort},    {"-9333", true, kInspectorPort},
      {"9333x", true, kInspectorPort},  {" 9333", true, kInspectorPort}, {"99999999999", true, kInspectorPort},
  };
  for (const auto& c : cases) {
    const char* shown = c.setting ? c.setting : "unset";
    EXPECT_EQ(inspect_asked(c.setting), c.asked) << shown;
    EXPECT_EQ(inspector_port(c.setting), c.port) << shown;
  }
}

}  // namespace
}  // namespace tillora::platform
