#include "bench/reference/scheme_echo.hpp"

namespace tillora::bench {

platform::SchemeResponse scheme_echo(const platform::SchemeRequest& request) {
  platform::SchemeResponse response;
  response.content_type = request.header("Content-Type").value_or("application/octet-stream");
  response.headers = {{"Access-Control-Allow-Origin", "*"}};
  response.body = request.body;
  return response;
}

}  // namespace tillora::bench
