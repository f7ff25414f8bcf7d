#include "bridge/ipc/scheme_answers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tillora::bridge::ipc {
namespace {

using platform::InvokeAnswer;
using platform::SchemeResponse;

std::optional<std::string> header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return std::nullopt;
}

struct AnswerRow {
  const char* name;
  SchemeResponse response;
  int status;
  std::optional<std::string> content_type;
  std::optional<std::string> kind;  // Tillora-Response
  std::string body;
  std::optional<std::string> allow_headers;
};

class SchemeAnswerTable : public testing::TestWithParam<AnswerRow> {};

TEST_P(SchemeAnswerTable, CarriesStatusTypeKindAndBody) {
  const auto& row = GetParam();
  const auto& response = row.response;
  EXPECT_EQ(response.status, row.status);
  EXPECT_EQ(response.content_type, row.content_type);
  EXPECT_EQ(header(response, "Content-Type"), row.content_type);
  EXPECT_EQ(header(response, "Tillora-Response"), row.kind);
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), row.body);
  EXPECT_EQ(header(response, "Access-Control-Allow-Headers"), row.allow_headers);
  // Every answer may be read across origins, the response kind included.
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "Tillora-Response");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SchemeAnswerTable,
    testing::Values(
        AnswerRow{"JsonSuccess", encode_answer(InvokeAnswer::success("printed")), 200, "application/json", "ok",
                  "\"printed\""},
        AnswerRow{"RawSuccess", encode_answer(InvokeAnswer::success_raw({'\0', 0xfe})), 200,
                  "application/octet-stream", "ok", std::string("\0\xfe", 2)},
        AnswerRow{"Failure", encode_answer(InvokeAnswer::error("Command smoke_done not found")), 200,
                  "application/json", "error", "\"Command smoke_done not found\""},
        AnswerRow{"Malformed", plain_text(500, "missing Origin header"), 500, "text/plain", std::nullopt,
                  "missing Origin header"},
        AnswerRow{"Preflight", preflight_answer(), 200, std::nullopt, std::nullopt, "", "*"},
        AnswerRow{"MethodNotAllowed", plain_text(405, "only POST and OPTIONS are allowed"), 405, "text/plain",
                  std::nullopt, "only POST and OPTIONS are allowed"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tillora::bridge::ipc
