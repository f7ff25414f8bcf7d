#include "printing/cups_printers.hpp"

#include <cups/cups.h>

#include <optional>
#include <string_view>

#include "printing/cups_session.hpp"

namespace tillora::printing {

using platform::LengthRange;
using platform::MediaSize;
using platform::PrinterState;
namespace {

// The cheapest request there is. A frozen daemon then costs one request's
// wait, not one for each request that a listing makes in turn.
bool server_answers(http_t* http) {
  IppMessage response(cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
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

const char* dest_option(const cups_dest_t& dest, const char* name) {
  return cupsGetOption(name, dest.num_options, dest.options);
}

std::optional<MediaSize> default_media(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  cups_size_t size{};
  if (!cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) || size.width <= 0 ||
      size.length <= 0)
    return std::nullopt;
  // libcups measures media in hundredths of a millimetre.
  return MediaSize{size.media, size.width / 100.0, size.length / 100.0};
}

// A printer that cuts any length lists its bounds among the media it supports
// as "custom_min_WxLmm" and "custom_max_WxLmm"; one with fixed sizes has none.
std::optional<LengthRange> custom_lengths(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* media = cupsFindDestSupported(http, dest, info, "media");
  std::optional<double> min_mm;
  std::optional<double> max_mm;
  for (int i = 0; media && i < ippGetCount(media); ++i) {
    const char* value = ippGetString(media, i, nullptr);
    if (!value) continue;
    const std::string_view name = value;
    const bool is_min = name.starts_with("custom_min_");
    if (!is_min && !name.starts_with("custom_max_")) continue;
    const pwg_media_t* size = pwgMediaForPWG(value);
    if (!size || size->length <= 0) continue;
    (is_min ? min_mm : max_mm) = size->length / 100.0;
  }
  if (!min_mm || !max_mm || *min_mm > *max_mm) return std::nullopt;
  return LengthRange{*min_mm, *max_mm};
}

}  // namespace

PrinterState read_printer_state() {
  PrinterState state;
  // One read may take several requests (libcups asks for the default and the
  // list separately, and reconnects in between). The session's budget covers
  // them all, so a frozen daemon cannot make each request wait in turn.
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
    state.default_queue = def->name;
    if (DestInfo dest_info{cupsCopyDestInfo(session.http(), def)}) {
      state.default_media = default_media(session.http(), def, dest_info.get());
      state.custom_lengths = custom_lengths(session.http(), def, dest_info.get());
    }
  }
  return state;
}

}  // namespace tillora::printing
