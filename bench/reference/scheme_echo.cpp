/*
 * Copies a request's content type and body into a response any origin may read.
 */
#include "bench/reference/scheme_echo.hpp"

namespace tillora::bench {

platform::SchemeResponse scheme_echo(const platform::SchemeRequest& request) {
  platform::SchemeResponse response;
  response.content_type = request.header("Content-Type").value_or("application/octet-stream");
  response.headers = {{"Access-Control-Allow-Origin", "*"}};
  if (request.read_body) {
    // If the read fails, the response still goes out, its body left as constructed.
    if (auto body = request.read_body(1024 * 1024)) response.body = std::move(*body);
  }
  return response;
}

}  // namespace tillora::bench
