/*
 * Keeps one pull subscription per print queue on the CUPS server and reads events through it.
 * ensure() comes first and finds, renews or creates the queue's entry; pull() then asks for events
 * from the entry's next sequence number and moves that number on. Both copy what they need out of
 * the shared map, talk to the server with the lock released, and lock again to record the outcome.
 * The entry may have changed by then, so a renewal or a pull compares ids before touching it.
 */
#include "printing/printer_subscriptions.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "printing/cups_job_requests.hpp"
#include "printing/cups_session.hpp"
#include "printing/print_events.hpp"

namespace tillora::printing {

using platform::PrintResult;
using platform::PrintSystemError;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough that a till printing now and then renews it rarely, short
// enough that one left behind by a crash is gone within minutes.
constexpr int lease_s = 300;

constexpr std::array events = {"job-state-changed", "job-progress", "job-completed", "printer-state-changed",
                               "printer-stopped"};

// The server may grant another lease than the one asked for, so its answer sets the times; the
// requested length stands in when the answer names none.
int granted_lease(ipp_t* response) {
  ipp_attribute_t* lease = ippFindAttribute(response, "notify-lease-duration", IPP_TAG_INTEGER);
  // 0 would mean "never expires"; renew as if it were ours.
  return lease && ippGetInteger(lease, 0) > 0 ? ippGetInteger(lease, 0) : lease_s;
}

// Renewal falls due at half the lease, which leaves the other half for it to succeed: a lease of
// 300 s is renewed from 150 s on and counts as dead at 300 s.
void set_lease(auto& entry, int lease, Clock::time_point now) {
  entry.expires = now + std::chrono::seconds(lease);
  entry.renew_after = now + std::chrono::seconds(lease / 2);
}

// Answers the new subscription's id, none when the server refused.
PrintResult<std::optional<int>> create(http_t* http, const std::string& queue, int& lease) {
  IppMessage request = queue_request(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, queue);
  ippAddString(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
  ippAddStrings(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                static_cast<int>(events.size()), nullptr, events.data());
  ippAddInteger(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", lease_s);
  IppMessage response = send_request(http, std::move(request));
  if (!response) return std::unexpected(request_failure(http, nullptr));
  ipp_attribute_t* id = ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER);
  // A refusal is a result without an id, which ensure() accepts; only a missing answer is an
  // error.
  if (!succeeded(response.get()) || !id) return std::optional<int>{};
  lease = granted_lease(response.get());
  return std::optional<int>{ippGetInteger(id, 0)};
}

// Any refusal counts as gone, and ensure() then drops the entry and creates a new one. After no
// answer the entry stays, since the subscription may still be alive on the server.
enum class Renewal { renewed, gone, unanswered };

Renewal renew(http_t* http, const std::string& queue, int id, int& lease) {
  IppMessage request = queue_request(IPP_OP_RENEW_SUBSCRIPTION, queue);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
  ippAddInteger(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", lease_s);
  IppMessage response = send_request(http, std::move(request));
  if (!response) return Renewal::unanswered;
  if (!succeeded(response.get())) return Renewal::gone;
  lease = granted_lease(response.get());
  return Renewal::renewed;
}

// The answer is not looked at: a subscription that could not be cancelled ends with its lease.
void cancel(http_t* http, const std::string& queue, int id) {
  IppMessage request = queue_request(IPP_OP_CANCEL_SUBSCRIPTION, queue);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
  IppMessage response = send_request(http, std::move(request));
}

}  // namespace

// With a lease of 300 s, a call in the first 150 s sends nothing, one between 150 s and 300 s
// renews, and a later one, or one for a queue without an entry, creates a subscription.
PrintResult<void> PrinterSubscriptions::ensure(http_t* http, const std::string& queue) {
  std::optional<int> known;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(queue);
    const auto now = Clock::now();
    if (it != entries_.end() && now < it->second.renew_after) return {};
    // An expired entry is not renewed; it stays in the map until store() overwrites it.
    if (it != entries_.end() && now < it->second.expires) known = it->second.id;
  }
  int lease = lease_s;
  if (known) {
    switch (renew(http, queue, *known, lease)) {
      case Renewal::renewed: {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(queue);
        // Another thread may have replaced the entry during the request, and this answer says
        // nothing about the lease of a different id.
        if (it != entries_.end() && it->second.id == *known) set_lease(it->second, lease, Clock::now());
        return {};
      }
      case Renewal::unanswered: return std::unexpected(request_failure(http, nullptr));
      case Renewal::gone: {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(queue);
        if (it != entries_.end() && it->second.id == *known) entries_.erase(it);
        break;
      }
    }
  }
  const auto created = create(http, queue, lease);
  if (!created) return std::unexpected(created.error());
  // Nothing is stored for a refused queue, so the next call asks the server again.
  if (!*created) return {};
  Entry entry{**created, 1, {}, {}};
  set_lease(entry, lease, Clock::now());
  store(queue, entry, http);
  return {};
}

// Two threads may have made one each at the same time: one is kept, the
// other cancelled, so that none is left to lapse unused.
void PrinterSubscriptions::store(const std::string& queue, Entry entry, http_t* http) {
  std::optional<int> surplus;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.try_emplace(queue, entry);
    if (!inserted) {
      // An entry that is still alive wins over the new one and so keeps its place in the event
      // sequence. An expired one is overwritten.
      if (Clock::now() < it->second.expires && it->second.id != entry.id) {
        surplus = entry.id;
      } else {
        it->second = entry;
      }
    }
  }
  // Cancelling is a request to the server, so it waits until the lock is released.
  if (surplus) cancel(http, queue, *surplus);
}

PrintResult<std::vector<PrintEvent>> PrinterSubscriptions::pull(http_t* http, const std::string& queue) {
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(queue);
    if (it == entries_.end()) return std::vector<PrintEvent>{};
    entry = it->second;
  }
  IppMessage request = queue_request(IPP_OP_GET_NOTIFICATIONS, queue);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", entry.id);
  ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", entry.next_sequence);
  IppMessage response = send_request(http, std::move(request));
  if (!response) return std::unexpected(request_failure(http, nullptr));

  std::lock_guard lock(mutex_);
  const auto it = entries_.find(queue);
  // The entry was dropped or replaced during the request. These events belong to the old
  // subscription, and their numbers must not move the new one's sequence.
  if (it == entries_.end() || it->second.id != entry.id) return std::vector<PrintEvent>{};
  if (!succeeded(response.get())) {
    entries_.erase(it);
    return std::vector<PrintEvent>{};
  }
  std::vector<PrintEvent> events = events_of(response.get());
  // This runs before other printers' events are removed, so that those are not fetched again: if
  // 5, 6 and 7 arrive and 7 is another printer's, the next pull still starts at 8. The maximum
  // keeps the number from going back when two pulls overlap.
  for (const PrintEvent& event : events) it->second.next_sequence = std::max(it->second.next_sequence, event.sequence + 1);
  // A subscription may hear of other printers than its own.
  std::erase_if(events, [&](const PrintEvent& event) { return event.printer != queue; });
  return events;
}

// The swap empties the map in one step, so the requests can go out without the lock. Without a
// connection the entries are forgotten all the same, and the server's side ends with the leases.
void PrinterSubscriptions::cancel_all(http_t* http) {
  std::map<std::string, Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
  }
  if (!http) return;
  for (const auto& [queue, entry] : entries) cancel(http, queue, entry.id);
}

}  // namespace tillora::printing
