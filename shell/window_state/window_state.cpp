/*
 * Ties the window records to the program's life and to page commands. setup loads the table; each
 * created window is restored and then given a tracker, which on_window_event finds by label;
 * on_exit saves. handle_command checks a page's arguments at once but posts the save or restore
 * itself to the main loop, which answers when the work is done. The trackers share the table and
 * the guard with this class, and set_ applies wherever a page names no set.
 */
#include "shell/window_state/window_state.hpp"

#include <limits>

#include "platform/app.hpp"
#include "shell/window_state/records_io.hpp"
#include "shell/window_state/restore.hpp"

namespace tillora::shell::window_state {
namespace {

using platform::InvokeAnswer;

// Null when the payload is not a JSON object or lacks the name. The pointer leads into the call's
// payload, so it must not be used after the call is gone.
const nlohmann::json* argument(const platform::InvokeCall& call, const char* name) {
  const auto* args = std::get_if<nlohmann::json>(&call.payload);
  if (!args || !args->is_object()) return nullptr;
  auto found = args->find(name);
  return found == args->end() ? nullptr : &*found;
}

// The set a page gives, or the configured one when it gives none.
Result<KeptAspects> requested_set(const platform::InvokeCall& call, KeptAspects configured) {
  const auto* flags = argument(call, "flags");
  if (!flags || flags->is_null()) return configured;
  // The unsigned test comes first because is_number_integer is true for unsigned values too. The
  // range is checked in 64 bits: 4294967295 fits, while 4294967296 and -1 do not.
  const bool fits = flags->is_number_unsigned()  ? flags->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                    : flags->is_number_integer() ? flags->get<std::int64_t>() >= 0 &&
                                                       flags->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                                 : false;
  if (!fits) return fail("flags must be an unsigned 32-bit integer");
  auto set = flags->get<KeptAspects>();
  if (!valid_aspects(set)) return fail("Invalid state flags bits: " + std::to_string(set));
  return set;
}

void answer(const platform::InvokeCall& call, const Result<void>& outcome) {
  call.answerer.answer(outcome ? InvokeAnswer::success(nullptr) : InvokeAnswer::error(outcome.error()));
}

// Window queries and changes belong to the main thread, where the trackers
// also take the table's lock; running the command there too means neither
// ever waits on the other.
void on_main_thread(platform::App& app, const platform::InvokeCall& call, std::function<Result<void>()> work) {
  // The task holds its own copy of the call, since it may run after handle_command has returned.
  auto posted = app.loop().post([call, work = std::move(work)] { answer(call, work()); });
  // A failed post is answered here, so that the page is not left waiting.
  if (!posted) call.answerer.answer(InvokeAnswer::error(posted.error()));
}

}  // namespace

WindowState::WindowState(Result<std::string> directory, std::string file_name, KeptAspects set, WritePacer pace)
    : directory_(std::move(directory)), file_name_(std::move(file_name)), set_(set), pace_(std::move(pace)) {}

Result<void> WindowState::setup(platform::App&) {
  // When there is no data directory, its error goes to load_records in place of a path.
  auto records = load_records(directory_ ? Result<std::string>(*directory_ + "/" + file_name_) : directory_);
  std::lock_guard locked(table_->lock);
  table_->records = std::move(records);
  return {};
}

Result<void> WindowState::restore(platform::App& app, platform::Window& window, KeptAspects set) {
  auto* backend = app.backend();
  if (!backend) return fail("the window shell has no backend");
  return restore_window([backend] { return backend->monitors(); }, *window.native, window.label, *table_, *guard_,
                        set);
}

// A failed restore does not stop the window from being tracked. The tracker updates only entries
// that exist, so a default record is added where restore left none; try_emplace keeps one that is
// already there. A label used again gets a fresh tracker.
void WindowState::on_window_created(platform::App& app, platform::Window& window) {
  (void)restore(app, window, set_);
  {
    std::lock_guard locked(table_->lock);
    table_->records.try_emplace(window.label, kDefaultRecord);
  }
  trackers_.insert_or_assign(window.label, Tracker(window.label, table_, guard_, set_));
}

void WindowState::on_window_event(platform::App&, platform::Window& window, const platform::WindowEvent& event) {
  auto found = trackers_.find(window.label);
  if (found != trackers_.end()) found->second.on_event(*window.native, event);
}

Result<void> WindowState::save(platform::App& app, KeptAspects set) {
  auto find = [&app](const std::string& label) -> platform::NativeWindow* {
    auto* window = app.find_window(label);
    return window ? window->native.get() : nullptr;
  };
  return save_records(find, *table_, directory_, file_name_, set, pace_);
}

void WindowState::on_exit(platform::App& app) { (void)save(app, set_); }

// True means the command was one of these and gets its answer here or from the posted task, even
// if that is an error. False leaves the call unanswered.
bool WindowState::handle_command(platform::App& app, const std::string& command, platform::InvokeCall& call) {
  if (command == "filename") {
    call.answerer.answer(InvokeAnswer::success(file_name_));
    return true;
  }
  if (command == "save_window_state") {
    auto set = requested_set(call, set_);
    if (!set) {
      call.answerer.answer(InvokeAnswer::error(set.error()));
      return true;
    }
    // The task keeps this and app by reference, so both must outlive it.
    on_main_thread(app, call, [this, &app, set = *set] { return save(app, set); });
    return true;
  }
  if (command == "restore_state") {
    const auto* label = argument(call, "label");
    if (!label || !label->is_string()) {
      call.answerer.answer(InvokeAnswer::error("label must be a string"));
      return true;
    }
    auto set = requested_set(call, set_);
    if (!set) {
      call.answerer.answer(InvokeAnswer::error(set.error()));
      return true;
    }
    // The label is copied out of the payload, and the window is looked up only when the task runs,
    // because it may have closed since the call.
    on_main_thread(app, call, [this, &app, label = label->get<std::string>(), set = *set]() -> Result<void> {
      auto* window = app.find_window(label);
      if (!window) return fail("Couldn't find window with label: " + label);
      return restore(app, *window, set);
    });
    return true;
  }
  return false;
}

}  // namespace tillora::shell::window_state
