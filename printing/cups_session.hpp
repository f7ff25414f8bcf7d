#pragma once
// One bounded conversation with the print system: a connection to
// cupsServer() whose every wait gives up at a deadline, so that a daemon that
// is gone or frozen costs the caller at most the budget, and the owners for
// what libcups hands out.
#include <cups/cups.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

namespace tillora::printing {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDelete>;

struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

// The server answered, even if only to say that what was asked for is not there.
inline bool answered(ipp_status_t status) {
  return status < IPP_STATUS_REDIRECTION_OTHER_SITE || status == IPP_STATUS_ERROR_NOT_FOUND;
}

class Session {
 public:
  // libcups waits a whole second for an answer before it first asks whether
  // to go on, so a shorter budget would buy nothing.
  static constexpr auto default_budget = std::chrono::milliseconds(1000);

  // cupsServer() may name a Unix socket path; httpConnect2 then connects over
  // AF_LOCAL and ignores the port, as long as the family is left unspecified.
  explicit Session(std::chrono::milliseconds budget = default_budget)
      : deadline_(std::chrono::steady_clock::now() + budget),
        http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           static_cast<int>(budget.count()), nullptr)) {
    if (http_) httpSetTimeout(http_.get(), wait_slice_s, &Session::keep_waiting, this);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  http_t* http() const { return http_.get(); }

 private:
  static constexpr double wait_slice_s = 0.25;

  static int keep_waiting(http_t*, void* self) {
    return std::chrono::steady_clock::now() < static_cast<Session*>(self)->deadline_;
  }

  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<http_t, HttpClose> http_;
};

}  // namespace tillora::printing
