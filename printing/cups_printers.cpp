#include "printing/cups_printers.hpp"

#include <cups/cups.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace tillora::printing {

using platform::MediaSize;
using platform::PrinterState;
namespace {

// One read of the print system may take several requests (libcups asks for the
// default and the list separately, and reconnects in between). The budget
// covers them all, so a frozen daemon cannot make each request wait in turn.
// libcups waits a whole second for an answer before it first asks whether to
// go on, so a shorter budget would buy nothing.
constexpr auto session_budget = std::chrono::milliseconds(1000);
constexpr double wait_slice_s = 0.25;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};

struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppResponse = std::unique_ptr<ipp_t, IppDelete>;

bool answered(ipp_status_t status) {
  return status < IPP_STATUS_REDIRECTION_OTHER_SITE || status == IPP_STATUS_ERROR_NOT_FOUND;
}

// The cheapest request there is. A frozen daemon then costs one request's
// wait, not one for each request that a listing makes in turn.
bool server_answers(http_t* http) {
  IppResponse response(cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  return answered(cupsLastError());
}

class Destinations {
 public:
  Destinations() = default;
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;
  ~Destinations() { cupsFreeDests(count_, dests_); }

  // Fills the list from the server. False when the server failed to answer;
  // a server without printers answers "not found", which is an empty list.
  bool read(http_t* http) {
    if (!server_answers(http)) return false;
    count_ = cupsGetDests2(http, &dests_);
    return count_ > 0 || answered(cupsLastError());
  }

  std::size_t size() const { return count_ > 0 ? static_cast<std::size_t>(count_) : 0; }

  cups_dest_t* default_destination() const { return cupsGetDest(nullptr, nullptr, count_, dests_); }

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

class Session {
 public:
  // cupsServer() may name a Unix socket path; httpConnect2 then connects over
  // AF_LOCAL and ignores the port, as long as the family is left unspecified.
  Session()
      : deadline_(std::chrono::steady_clock::now() + session_budget),
        http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           static_cast<int>(session_budget.count()), nullptr)) {
    if (http_) httpSetTimeout(http_.get(), wait_slice_s, &Session::keep_waiting, this);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  http_t* http() const { return http_.get(); }

 private:
  static int keep_waiting(http_t*, void* self) {
    return std::chrono::steady_clock::now() < static_cast<Session*>(self)->deadline_;
  }

  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<http_t, HttpClose> http_;
};

const char* dest_option(const cups_dest_t& dest, const char* name) {
  return cupsGetOption(name, dest.num_options, dest.options);
}

std::optional<MediaSize> default_media(http_t* http, cups_dest_t* dest) {
  DestInfo info(cupsCopyDestInfo(http, dest));
  if (!info) return std::nullopt;
  cups_size_t size{};
  if (!cupsGetDestMediaDefault(http, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size) || size.width <= 0 ||
      size.length <= 0)
    return std::nullopt;
  // libcups measures media in hundredths of a millimetre.
  return MediaSize{size.media, size.width / 100.0, size.length / 100.0};
}

}  // namespace

PrinterState read_printer_state() {
  PrinterState state;
  Session session;
  if (!session.http()) return state;

  Destinations dests;
  if (!dests.read(session.http())) return state;

  state.reachable = true;
  state.printer_count = dests.size();
  if (cups_dest_t* def = dests.default_destination()) {
    const char* info = dest_option(*def, "printer-info");
    state.default_display_name = (info && *info) ? info : def->name;
    const char* accepting = dest_option(*def, "printer-is-accepting-jobs");
    state.default_accepting_jobs = accepting && std::string_view(accepting) == "true";
    state.default_media = default_media(session.http(), def);
  }
  return state;
}

}  // namespace tillora::printing
