/*
 * Builds every answer on with_cors, which sets the status and the headers that let a page of
 * another origin read it. encode_answer and plain_text then add a content type and a body, while
 * the preflight answer adds only its header permission.
 */
#include "bridge/ipc/scheme_answers.hpp"

#include "bridge/ipc/names.hpp"

namespace tillora::bridge::ipc {
namespace {

platform::SchemeResponse with_cors(int status) {
  platform::SchemeResponse response;
  response.status = status;
  // Scripts on another origin can read only a few standard headers unless more are exposed;
  // without this entry the page could not tell "ok" from "error".
  response.headers = {{"Access-Control-Allow-Origin", "*"},
                      {"Access-Control-Expose-Headers", std::string(response_header)}};
  return response;
}

void set_content_type(platform::SchemeResponse& response, std::string type) {
  // The header takes a copy first, since the next line moves the string away.
  response.headers.emplace_back("Content-Type", type);
  response.content_type = std::move(type);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

platform::SchemeResponse encode_answer(const platform::InvokeAnswer& answer) {
  auto response = with_cors(200);
  response.headers.emplace_back(std::string(response_header), answer.ok ? "ok" : "error");
  if (const auto* raw = std::get_if<platform::RawBytes>(&answer.body)) {
    set_content_type(response, "application/octet-stream");
    response.body = *raw;
  } else {
    // A body that is not RawBytes must hold a string of JSON text: std::get throws for any other
    // alternative.
    set_content_type(response, "application/json");
    response.body = bytes_of(std::get<std::string>(answer.body));
  }
  return response;
}

platform::SchemeResponse plain_text(int status, std::string text) {
  auto response = with_cors(status);
  set_content_type(response, "text/plain");
  response.body = bytes_of(text);
  return response;
}

platform::SchemeResponse preflight_answer() {
  auto response = with_cors(200);
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  return response;
}

}  // namespace tillora::bridge::ipc
