#include "src/print/receipts/receipt_desk.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>

#include "os/os.hpp"
#include "platform/data_file.hpp"
#include "platform/log/log.hpp"
#include "src/print/print_command.hpp"
#include "src/print/printer_name.hpp"
#include "src/print/receipts/receipt_id.hpp"

namespace tillora::print {
namespace {

using platform::InvokeAnswer;
using platform::JobReport;
using platform::JobState;
using Json = nlohmann::json;

constexpr const char* kOpened = "opened";

// A receipt's new state for the log: the id the page chose (its rule allows
// no other characters) and the print system's reason, nothing of the receipt.
void log_receipt(const ReceiptOutcome& outcome) {
  using platform::log::Level;
  const auto state = outcome.state;
  const auto level = state == ReceiptState::printed                                  ? Level::notice
                     : state == ReceiptState::queued || state == ReceiptState::printing ? Level::info
                                                                                        : Level::warning;
  platform::log::process_log().write(level, "receipts",
                                     "receipt " + outcome.receipt_id + " " + std::string(state_name(state)) +
                                         (outcome.reason ? " (" + *outcome.reason + ")" : ""));
}

// 16 random bytes as hex: meaningless to anyone who reads the job's attributes.
Result<std::string> new_tag() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = os::fill_random(bytes); !filled) return fail(filled.error());
  std::string tag;
  for (auto byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    tag += pair;
  }
  return tag;
}

struct PrintRequest {
  std::string receipt_id;
  std::optional<std::uint32_t> on_event;
  bool drawer = false;
  bool reprint = false;
};

Result<std::string> read_receipt_id(const Json& payload) {
  const auto id = payload.find("receiptId");
  if (id == payload.end() || !id->is_string() || !is_receipt_id(id->get_ref<const std::string&>()))
    return fail(kReceiptIdRule);
  return id->get<std::string>();
}

Result<PrintRequest> read_print_request(const platform::Payload& payload) {
  const auto* json = std::get_if<Json>(&payload);
  if (!json || !json->is_object()) return fail("print_receipt takes an object: { receiptId, onEvent?, drawer?, reprint? }");
  auto id = read_receipt_id(*json);
  if (!id) return fail(id.error());
  PrintRequest request{std::move(*id)};
  if (const auto on_event = json->find("onEvent"); on_event != json->end() && !on_event->is_null()) {
    if (!on_event->is_number_integer() || *on_event < 0 || *on_event > std::numeric_limits<std::uint32_t>::max())
      return fail("onEvent must be a callback id from transformCallback");
    request.on_event = on_event->get<std::uint32_t>();
  }
  for (auto [name, slot] : {std::pair{"drawer", &request.drawer}, std::pair{"reprint", &request.reprint}}) {
    const auto flag = json->find(name);
    if (flag == json->end() || flag->is_null()) continue;
    if (!flag->is_boolean()) return fail(std::string(name) + " must be true or false");
    *slot = flag->get<bool>();
  }
  return request;
}

Result<std::string> read_status_request(const platform::Payload& payload) {
  const auto* json = std::get_if<Json>(&payload);
  if (!json || !json->is_object()) return fail("receipt_status takes an object: { receiptId }");
  return read_receipt_id(*json);
}

// The paper option a roll printer cuts by; none for a queue of fixed sizes.
std::optional<std::string> media_option(double width_mm, double length_mm,
                                        const std::optional<platform::LengthRange>& lengths) {
  if (!lengths) return std::nullopt;
  double length = std::ceil(length_mm);
  length = std::max(length, std::ceil(lengths->min_mm));
  if (lengths->max_mm > 0) length = std::min(length, std::floor(lengths->max_mm));
  char text[64];
  std::snprintf(text, sizeof text, "Custom.%.0fx%.0fmm", std::round(width_mm), length);
  return text;
}

// A roll printer cuts the paper to the receipt's length. A queue of fixed
// sizes turns and scales a shorter page onto its paper, so there the receipt
// is rendered on that paper whole, longer ones on further pages.
platform::ReceiptPage receipt_page(const platform::PrinterState& printers) {
  const auto& media = printers.default_media;
  const double width = media ? media->width_mm : 80.0;
  if (printers.custom_lengths) return {width, printers.custom_lengths->min_mm, printers.custom_lengths->max_mm};
  if (media) return {width, media->height_mm, media->height_mm};
  return {width, 0, 0};
}

// The receipt ends here without a job printing it, and its drawer stays shut.
void end_unprinted(ReceiptEntry& entry, ReceiptState state, std::optional<std::string> reason) {
  entry.submitting = false;
  entry.outcome.state = state;
  if (reason) entry.outcome.reason = std::move(reason);
  if (entry.outcome.drawer) entry.outcome.drawer = DrawerState::not_opened;
}

// The print system took the receipt or not, and could not be asked which:
// the receipt stays being handed over, so that asking again prints nothing,
// until its job is found or known to be missing.
constexpr const char* kLookingAgain = "the print system did not answer; the receipt's job is looked for again";
void keep_looking(ReceiptEntry& entry) {
  entry.submitting = true;
  entry.outcome.state = ReceiptState::unavailable;
  entry.outcome.reason = kLookingAgain;
}

// The receipt's job, found by its tag after its hand-over was cut short or
// went unanswered: the print system has it after all.
void job_found(ReceiptEntry& entry, int job) {
  if (entry.submitting) {
    entry.outcome.state = ReceiptState::queued;
    if (entry.outcome.reason == kLookingAgain) entry.outcome.reason.reset();
  }
  entry.submitting = false;
  entry.outcome.job_id = job;
}

// Whether the receipt may go to the printer again, and on what terms.
enum class Next { attach, tell, print };
Next next_step(const ReceiptEntry& entry, bool reprint) {
  const auto& outcome = entry.outcome;
  if (entry.submitting || !is_settled(outcome)) return Next::attach;
  if (nothing_printed(outcome.state)) return Next::print;
  // Refused or never rendered: no job was ever made.
  if (outcome.state == ReceiptState::failed && !outcome.job_id) return Next::print;
  const bool unfinished = outcome.state == ReceiptState::failed || outcome.state == ReceiptState::cancelled;
  return unfinished && reprint ? Next::print : Next::tell;
}

}  // namespace

std::shared_ptr<ReceiptDesk> ReceiptDesk::create(Result<std::string> data_directory, DeskTimings timings) {
  return std::shared_ptr<ReceiptDesk>(new ReceiptDesk(std::move(data_directory), timings));
}

ReceiptDesk::ReceiptDesk(Result<std::string> data_directory, DeskTimings timings)
    : record_path_(data_directory ? std::optional(*data_directory + "/" + kReceiptRecordFile) : std::nullopt),
      timings_(timings) {}

bool ReceiptDesk::attach(platform::App& app, const platform::Answerer& answerer) {
  platform::Backend* backend = app.backend();
  if (!backend) {
    answerer.answer(InvokeAnswer::error("the print system is not set up"));
    return false;
  }
  app_ = &app;
  backend_ = backend;
  return true;
}

void ReceiptDesk::print_receipt(platform::App& app, platform::InvokeCall call) {
  auto request = read_print_request(call.payload);
  if (!request) {
    call.answerer.answer(InvokeAnswer::error(request.error()));
    return;
  }
  if (call.webview_label != call.window_label) {
    call.answerer.answer(InvokeAnswer::error(kWrongWebview));
    return;
  }
  if (!attach(app, call.answerer)) return;
  Caller caller{call.answerer, std::nullopt};
  if (request->on_event && call.page_callback) caller.listener = Listener{call.page_callback, *request->on_event};
  const auto answerer = call.answerer;
  app.runtime().spawn_blocking(
      [self = shared_from_this(), label = std::move(call.window_label), request = std::move(*request),
       caller = std::move(caller)]() mutable {
        self->load();
        self->begin(std::move(label), request.receipt_id, request.reprint, request.drawer, std::move(caller));
      },
      [answerer](std::string failure) { answerer.answer(InvokeAnswer::error(failure)); });
}

void ReceiptDesk::receipt_status(platform::App& app, platform::InvokeCall call) {
  auto id = read_status_request(call.payload);
  if (!id) {
    call.answerer.answer(InvokeAnswer::error(id.error()));
    return;
  }
  if (!attach(app, call.answerer)) return;
  const auto answerer = call.answerer;
  app.runtime().spawn_blocking(
      [self = shared_from_this(), id = std::move(*id), answerer] {
        self->load();
        std::lock_guard lock(self->mutex_);
        const auto found = self->entries_.find(id);
        if (found == self->entries_.end()) {
          answerer.answer(InvokeAnswer::success("unknown"));
          return;
        }
        answerer.answer(InvokeAnswer::success(outcome_json(found->second.outcome)));
      },
      [answerer](std::string failure) { answerer.answer(InvokeAnswer::error(failure)); });
}

void ReceiptDesk::open_drawer(platform::App& app, platform::InvokeCall call) {
  if (call.webview_label != call.window_label) {
    call.answerer.answer(InvokeAnswer::error(kWrongWebview));
    return;
  }
  if (!attach(app, call.answerer)) return;
  const auto answerer = call.answerer;
  app.runtime().spawn_blocking(
      [self = shared_from_this(), answerer] {
        auto& backend = *self->backend_.load();
        const auto printers = backend.printer_state();
        if (!default_printer_is_usable(printers) || !printers.default_queue) {
          answerer.answer(InvokeAnswer::success(kNoPrinter));
          return;
        }
        auto& jobs = backend.print_jobs();
        const platform::JobTicket ticket{*printers.default_queue, "Cash drawer", "application/vnd.cups-raw", {}};
        const auto job = jobs.submit(ticket, kDrawerKick);
        if (!job) {
          answerer.answer(InvokeAnswer::success(kFailed));
          return;
        }
        auto taken = std::make_shared<std::promise<bool>>();
        auto result = taken->get_future();
        jobs.watch(*printers.default_queue, *job, [taken](const JobReport& report) {
          if (!platform::job_has_ended(report.state)) return;
          try {
            taken->set_value(report.state == JobState::completed);
          } catch (const std::future_error&) {
            // Told once already.
          }
        });
        const bool opened =
            result.wait_for(self->timings_.drawer_within) == std::future_status::ready && result.get();
        answerer.answer(InvokeAnswer::success(opened ? kOpened : kFailed));
      },
      [answerer](std::string failure) { answerer.answer(InvokeAnswer::error(failure)); });
}

void ReceiptDesk::load() {
  std::call_once(loaded_, [this] {
    std::vector<std::string> going;
    {
      std::lock_guard lock(mutex_);
      if (record_path_) {
        auto text = platform::read_data_file(*record_path_, kLargestRecordFile);
        auto read = text ? parse_receipt_record(*text) : Result<ReadRecord>(fail(text.error()));
        if (read) {
          entries_ = std::move(read->entries);
        } else if (std::filesystem::exists(*record_path_)) {
          // Kept aside rather than overwritten by the next save: what it
          // holds may still be read by hand.
          std::error_code ignored;
          std::filesystem::rename(*record_path_, *record_path_ + ".unreadable", ignored);
        }
      }
      for (const auto& [id, entry] : entries_)
        if (entry.submitting || !is_settled(entry.outcome)) going.push_back(id);
    }
    recover(going);
  });
}

// Receipts that were still going when the shell last stopped: their jobs are
// found again and followed, and a drawer not yet kicked stays shut, since the
// sale may be long over.
void ReceiptDesk::recover(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  auto& jobs = backend_.load()->print_jobs();
  struct FirstWord {
    std::mutex mutex;
    std::condition_variable told;
    std::size_t waiting = 0;
  };
  auto first_word = std::make_shared<FirstWord>();
  for (const auto& id : ids) {
    std::string queue, tag;
    std::optional<int> job, drawer_job;
    bool printed = false;
    {
      std::lock_guard lock(mutex_);
      auto& entry = entries_.at(id);
      queue = entry.queue;
      tag = entry.tag;
      job = entry.outcome.job_id;
      printed = entry.outcome.state == ReceiptState::printed;
      if (entry.outcome.drawer == DrawerState::pending) {
        if (entry.drawer_job)
          drawer_job = entry.drawer_job;
        else
          entry.outcome.drawer = DrawerState::not_opened;
      }
    }
    // Printed, its drawer kick sent: only the kick is left to follow.
    if (printed) {
      if (drawer_job) watch_drawer(id, queue, *drawer_job);
      continue;
    }
    if (!job && !queue.empty() && !tag.empty()) {
      auto found = jobs.find_job(queue, kReceiptTagOption, tag);
      if (!found) {
        update(id, keep_looking);
        look_again_later(id);
        continue;
      }
      if (*found) job = **found;
    }
    if (!job) {
      update(id, [](ReceiptEntry& entry) {
        end_unprinted(entry, ReceiptState::unavailable, "the shell stopped before the receipt reached the print system");
      });
      continue;
    }
    update(id, [&](ReceiptEntry& entry) { job_found(entry, *job); });
    {
      std::lock_guard lock(first_word->mutex);
      ++first_word->waiting;
    }
    auto self = shared_from_this();
    auto told = std::make_shared<std::once_flag>();
    jobs.watch(queue, *job, [self, id, first_word, told](const JobReport& report) {
      self->on_report(id, report);
      std::call_once(*told, [&] {
        std::lock_guard lock(first_word->mutex);
        --first_word->waiting;
        first_word->told.notify_all();
      });
    });
  }
  std::unique_lock lock(first_word->mutex);
  first_word->told.wait_for(lock, timings_.recovery_within, [&] { return first_word->waiting == 0; });
}

void ReceiptDesk::begin(std::string window_label, std::string id, bool reprint, bool drawer, Caller caller) {
  {
    std::unique_lock lock(mutex_);
    auto found = entries_.find(id);
    const Next next = found == entries_.end() ? Next::print : next_step(found->second, reprint);
    if (next == Next::tell || (next == Next::attach && !found->second.submitting)) {
      answer(caller, id, found->second);
      return;
    }
    if (next == Next::attach) {
      waiting_[id].push_back(std::move(caller));
      lock.unlock();
      // Each call is answered in time, however long the hand-over it joins takes.
      answer_at_deadline(id);
      return;
    }
    auto tag = new_tag();
    if (!tag) {
      caller.answerer.answer(InvokeAnswer::error(tag.error()));
      return;
    }
    ReceiptEntry entry;
    if (found != entries_.end()) {
      const auto& earlier = found->second.outcome;
      entry.outcome.earlier_may_have_printed =
          earlier.job_id && (earlier.attempts > 0 || earlier.state == ReceiptState::failed);
    }
    entry.outcome.receipt_id = id;
    entry.outcome.state = ReceiptState::unavailable;
    entry.outcome.at = Clock::now();
    if (drawer) entry.outcome.drawer = DrawerState::pending;
    entry.tag = std::move(*tag);
    entry.submitting = true;
    entries_.insert_or_assign(id, std::move(entry));
    waiting_[id].push_back(std::move(caller));
    ++changes_;
  }
  answer_at_deadline(id);
  // On disk before the job exists, so that a till that dies now still knows
  // the receipt and finds its job again by the tag.
  persist();

  const auto printers = backend_.load()->printer_state();
  if (!default_printer_is_usable(printers) || !printers.default_queue) {
    // A print system that did not answer is a stall, not a missing printer.
    update(id, [&](ReceiptEntry& entry) {
      if (printers.reachable)
        end_unprinted(entry, ReceiptState::no_printer, std::nullopt);
      else
        end_unprinted(entry, ReceiptState::unavailable, "the print system did not answer");
    });
    return;
  }
  update(id, [&](ReceiptEntry& entry) { entry.queue = *printers.default_queue; });
  render(window_label, id, printers);
}

void ReceiptDesk::render(const std::string& window_label, const std::string& id,
                         const platform::PrinterState& printers) {
  // Told when the render's callback goes without being called: the window
  // went away, or the loop ended, before the receipt was rendered.
  struct Unrendered {
    std::shared_ptr<ReceiptDesk> desk;
    std::string id;
    bool rendered = false;
    Unrendered(std::shared_ptr<ReceiptDesk> d, std::string i) : desk(std::move(d)), id(std::move(i)) {}
    Unrendered(const Unrendered&) = delete;
    ~Unrendered() {
      if (!rendered) desk->update(id, [](ReceiptEntry& entry) {
        end_unprinted(entry, ReceiptState::failed, "the window closed before the receipt was rendered");
      });
    }
  };
  auto guard = std::make_shared<Unrendered>(shared_from_this(), id);
  const auto page = receipt_page(printers);
  auto* app = app_.load();
  // A post the loop refuses drops the closure and its copy of the guard.
  static_cast<void>(app->loop().post([app, window_label, page, printers, guard] {
    auto* window = app->find_window(window_label);
    if (!window) return;
    window->native->render_pdf(page, [printers, guard](Result<platform::RenderedPdf> pdf) {
      guard->rendered = true;
      auto desk = guard->desk;
      const auto id = guard->id;
      if (!pdf) {
        desk->update(id, [&](ReceiptEntry& entry) {
          end_unprinted(entry, ReceiptState::failed, "the receipt could not be rendered: " + pdf.error());
        });
        return;
      }
      desk->app_.load()->runtime().spawn_blocking(
          [desk, id, pdf = std::move(*pdf), printers] { desk->submit(id, pdf, printers); },
          [desk, id](std::string failure) {
            desk->update(id, [&](ReceiptEntry& entry) { end_unprinted(entry, ReceiptState::failed, failure); });
          });
    });
  }));
}

void ReceiptDesk::submit(const std::string& id, const platform::RenderedPdf& pdf,
                         const platform::PrinterState& printers) {
  auto& jobs = backend_.load()->print_jobs();
  std::string queue, tag;
  {
    std::lock_guard lock(mutex_);
    const auto& entry = entries_.at(id);
    queue = entry.queue;
    tag = entry.tag;
  }
  auto baseline = jobs.printer_reasons(queue);
  platform::JobTicket ticket{queue, "Receipt", "application/pdf", {{kReceiptTagOption, tag}}};
  if (auto media = media_option(receipt_page(printers).width_mm, pdf.page_length_mm, printers.custom_lengths))
    ticket.options.emplace_back("media", *media);
  auto job = jobs.submit(ticket, pdf.bytes);
  bool unknown = false;
  if (!job && job.error().unavailable) {
    // The print system may have taken the job before it stopped answering.
    auto found = jobs.find_job(queue, kReceiptTagOption, tag);
    unknown = !found;
    if (found && *found) job = **found;
  }
  update(id, [&](ReceiptEntry& entry) {
    if (unknown) {
      keep_looking(entry);
      return;
    }
    entry.submitting = false;
    if (baseline) {
      entry.baseline.clear();
      for (const auto& reason : *baseline)
        if (is_problem_reason(reason)) entry.baseline.push_back(reason);
      if (!entry.baseline.empty()) entry.outcome.last_known_reason = entry.baseline.front();
    }
    if (job) {
      entry.outcome.job_id = *job;
      entry.outcome.state = ReceiptState::queued;
      return;
    }
    end_unprinted(entry, job.error().unavailable ? ReceiptState::unavailable : ReceiptState::failed,
                  job.error().message);
  });
  if (unknown) look_again_later(id);
  if (!job) return;
  persist();
  watch(id, queue, *job);
}

void ReceiptDesk::watch(const std::string& id, const std::string& queue, int job) {
  backend_.load()->print_jobs().watch(
      queue, job, [self = shared_from_this(), id](const JobReport& report) { self->on_report(id, report); });
}

void ReceiptDesk::on_report(const std::string& id, const JobReport& report) {
  bool kick = false;
  update(id, [&](ReceiptEntry& entry) {
    if (entry.outcome.job_id != report.job_id) return;  // a report on an earlier attempt's job
    // A job that has ended stays ended: a late look at it changes nothing.
    const auto state = entry.outcome.state;
    if (state == ReceiptState::printed || state == ReceiptState::failed || state == ReceiptState::cancelled) return;
    entry.baseline = still_present(entry.baseline, report.printer_reasons);
    const auto reading = read_job(report, entry.baseline);
    auto& outcome = entry.outcome;
    // The print system clears a printer's problem when it gives up on the
    // job; the problem that held the job is still the best account of why.
    const bool printer_problem_now =
        reading.reason && std::ranges::count(report.printer_reasons, *reading.reason) > 0;
    const bool keep_reason = reading.state == ReceiptState::failed && !printer_problem_now && outcome.reason &&
                             (outcome.state == ReceiptState::waiting || outcome.state == ReceiptState::retrying);
    outcome.state = reading.state;
    if (!keep_reason) outcome.reason = reading.reason;
    outcome.last_known_reason = reading.last_known_reason;
    outcome.retry_at = reading.retry_at;
    outcome.attempts = std::max(outcome.attempts, report.attempts);
    if (outcome.drawer == DrawerState::pending && is_final(outcome.state)) {
      if (outcome.state == ReceiptState::printed)
        kick = !entry.drawer_job;
      else
        outcome.drawer = DrawerState::not_opened;
    }
  });
  if (kick) kick_drawer(id);
}

// Only once the receipt is out: a drawer that opens for a receipt that never
// printed leaves the cashier without proof of the sale.
void ReceiptDesk::kick_drawer(const std::string& id) {
  std::string queue;
  {
    std::lock_guard lock(mutex_);
    queue = entries_.at(id).queue;
  }
  auto* app = app_.load();
  app->runtime().spawn_blocking(
      [self = shared_from_this(), id, queue] {
        auto& jobs = self->backend_.load()->print_jobs();
        const auto job = jobs.submit({queue, "Cash drawer", "application/vnd.cups-raw", {}}, kDrawerKick);
        self->update(id, [&](ReceiptEntry& entry) {
          if (job)
            entry.drawer_job = *job;
          else
            entry.outcome.drawer = DrawerState::failed;
        });
        if (job) self->watch_drawer(id, queue, *job);
      },
      [self = shared_from_this(), id](std::string) {
        self->update(id, [](ReceiptEntry& entry) { entry.outcome.drawer = DrawerState::failed; });
      });
}

void ReceiptDesk::watch_drawer(const std::string& id, const std::string& queue, int job) {
  backend_.load()->print_jobs().watch(queue, job, [self = shared_from_this(), id](const JobReport& report) {
    if (!platform::job_has_ended(report.state)) return;
    self->update(id, [&](ReceiptEntry& entry) {
      if (entry.drawer_job != report.job_id) return;
      entry.outcome.drawer = report.state == JobState::completed ? DrawerState::opened : DrawerState::failed;
    });
  });
}

void ReceiptDesk::answer_at_deadline(const std::string& id) {
  auto* app = app_.load();
  auto timer = std::make_shared<boost::asio::steady_timer>(app->runtime().pool(), timings_.answer_within);
  timer->async_wait([self = shared_from_this(), id, timer](const boost::system::error_code& error) {
    if (error) return;
    std::lock_guard lock(self->mutex_);
    auto waiting = self->waiting_.find(id);
    const auto entry = self->entries_.find(id);
    if (waiting == self->waiting_.end() || entry == self->entries_.end()) return;
    for (auto& caller : waiting->second) self->answer(caller, id, entry->second);
    self->waiting_.erase(waiting);
  });
}

void ReceiptDesk::look_again_later(const std::string& id) {
  auto* app = app_.load();
  auto timer = std::make_shared<boost::asio::steady_timer>(app->runtime().pool(), timings_.look_again_every);
  timer->async_wait([self = shared_from_this(), id, timer](const boost::system::error_code& error) {
    if (error) return;
    auto* app = self->app_.load();
    // A desk that can no longer ask keeps the receipt as it is: being handed
    // over, found again at the next start.
    app->runtime().spawn_blocking([self, id] { self->look_again(id); }, [](std::string) {});
  });
}

void ReceiptDesk::look_again(const std::string& id) {
  std::string queue, tag;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || !found->second.submitting || found->second.outcome.job_id) return;
    queue = found->second.queue;
    tag = found->second.tag;
  }
  const auto found = backend_.load()->print_jobs().find_job(queue, kReceiptTagOption, tag);
  if (!found) {
    look_again_later(id);
    return;
  }
  update(id, [&](ReceiptEntry& entry) {
    if (*found)
      job_found(entry, **found);
    else
      end_unprinted(entry, ReceiptState::unavailable, "the receipt never reached the print system");
  });
  if (*found) {
    persist();
    watch(id, queue, **found);
  }
}

void ReceiptDesk::update(const std::string& id, const Change& change) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    auto& entry = found->second;
    const ReceiptEntry before = entry;
    change(entry);
    if (entry == before) return;
    if (entry.outcome != before.outcome) entry.outcome.at = Clock::now();
    if (entry.outcome.state != before.outcome.state || entry.outcome.reason != before.outcome.reason)
      log_receipt(entry.outcome);
    ++changes_;
    tell(id, entry);
  }
  schedule_persist();
}

void ReceiptDesk::tell(const std::string& id, const ReceiptEntry& entry) {
  // The listeners already following the receipt first: answer() adds each
  // waiting caller's listener and tells it this outcome itself.
  if (auto listeners = listeners_.find(id); listeners != listeners_.end()) {
    const Json value = outcome_json(entry.outcome);
    for (const auto& listener : listeners->second) listener.send(listener.id, value);
  }
  if (!entry.submitting) {
    if (auto waiting = waiting_.find(id); waiting != waiting_.end()) {
      auto callers = std::move(waiting->second);
      waiting_.erase(waiting);
      for (auto& caller : callers) answer(caller, id, entry);
    }
  }
  if (!entry.submitting && is_settled(entry.outcome)) listeners_.erase(id);
}

// The call's answer, and the same outcome as the first message its listener
// hears: the listener then hears every outcome the page is told, in order.
void ReceiptDesk::answer(Caller& caller, const std::string& id, const ReceiptEntry& entry) {
  const Json value = outcome_json(entry.outcome);
  caller.answerer.answer(InvokeAnswer::success(value));
  if (!caller.listener) return;
  caller.listener->send(caller.listener->id, value);
  if (entry.submitting || !is_settled(entry.outcome)) listeners_[id].push_back(std::move(*caller.listener));
}

void ReceiptDesk::schedule_persist() {
  {
    std::lock_guard lock(mutex_);
    if (persist_scheduled_ || !record_path_) return;
    persist_scheduled_ = true;
  }
  auto* app = app_.load();
  app->runtime().spawn_blocking([self = shared_from_this()] { self->persist(); },
                                [self = shared_from_this()](std::string) {
                                  std::lock_guard lock(self->mutex_);
                                  self->persist_scheduled_ = false;
                                });
}

void ReceiptDesk::persist() {
  if (!record_path_) return;
  std::lock_guard writing(write_mutex_);
  std::string text;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    persist_scheduled_ = false;
    if (changes_ == written_) return;
    bound_receipt_record(entries_, Clock::now());
    text = format_receipt_record(entries_);
    generation = changes_;
  }
  const auto directory = std::filesystem::path(*record_path_).parent_path();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // A failed save is tried again at the next change; the receipts live on in
  // memory meanwhile, and a restart would forget them: the shop is told once
  // when saving starts failing, and again once it works.
  using platform::log::Level;
  const auto saved = platform::replace_data_file(*record_path_, text, 0600);
  if (saved) written_ = generation;
  if (!saved && !save_failing_)
    platform::log::process_log().write(Level::error, "receipts",
                                       "the receipt record cannot be saved (" + saved.error() +
                                           "); receipts are kept in memory until it can, and a restart forgets them");
  if (saved && save_failing_) platform::log::process_log().write(Level::notice, "receipts", "the receipt record is saved again");
  save_failing_ = !saved;
}

}  // namespace tillora::print
