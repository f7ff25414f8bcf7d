#pragma once
// The receipt commands: `print_receipt` prints a sale's receipt once and tells
// the page what really became of it, `receipt_status` tells it again later,
// after a reload or a restart, and `open_drawer` kicks the cash drawer.
//
// Each receipt is an entry of the receipt record, keyed by the page's id of
// the sale. A call for a receipt already known prints nothing: it is told the
// receipt's outcome and follows it while it is still going. Only a receipt
// that failed or was cancelled after reaching the print system prints again,
// and only when the page asks for a reprint.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "src/print/receipts/receipt_record.hpp"

namespace tillora::print {

// What an ESC/POS printer takes as "open the drawer on pin 2".
inline constexpr std::uint8_t kDrawerKick[] = {0x1B, 0x70, 0x00, 0x19, 0xFA};
// The job attribute that finds a receipt's job again.
inline constexpr const char* kReceiptTagOption = "tillora-receipt-tag";
inline constexpr const char* kReceiptRecordFile = ".receipts.json";

struct DeskTimings {
  // A call is answered by then with what is known, at worst "unavailable".
  std::chrono::milliseconds answer_within{5000};
  // How long open_drawer waits for the device to take the kick.
  std::chrono::milliseconds drawer_within{30000};
  // After a restart, how long a status waits for the print system's first
  // word on a receipt that was still going.
  std::chrono::milliseconds recovery_within{2000};
  // How often a receipt whose job the print system could not be asked about
  // is looked for again.
  std::chrono::milliseconds look_again_every{5000};
};

class ReceiptDesk : public std::enable_shared_from_this<ReceiptDesk> {
 public:
  // `data_directory` holds the record; without one receipts are kept in memory.
  static std::shared_ptr<ReceiptDesk> create(Result<std::string> data_directory, DeskTimings timings = {});

  // Main thread, as the bridge hands calls over; each answers its call once.
  void print_receipt(platform::App& app, platform::InvokeCall call);
  void receipt_status(platform::App& app, platform::InvokeCall call);
  void open_drawer(platform::App& app, platform::InvokeCall call);

 private:
  struct Listener {
    platform::PageCallback send;
    std::uint32_t id = 0;
  };
  // A call not yet answered, with the listener it brings.
  struct Caller {
    platform::Answerer answerer;
    std::optional<Listener> listener;
  };
  using Change = std::function<void(ReceiptEntry&)>;

  ReceiptDesk(Result<std::string> data_directory, DeskTimings timings);

  // Main thread: the application and its backend, the same on every call.
  bool attach(platform::App& app, const platform::Answerer& answerer);

  // Blocking-pool threads only.
  void load();
  void recover(const std::vector<std::string>& ids);
  void begin(std::string window_label, std::string id, bool reprint, bool drawer, Caller caller);
  void submit(const std::string& id, const platform::RenderedPdf& pdf, const platform::PrinterState& printers);
  void kick_drawer(const std::string& id);
  void persist();

  void render(const std::string& window_label, const std::string& id, const platform::PrinterState& printers);
  void watch(const std::string& id, const std::string& queue, int job);
  void watch_drawer(const std::string& id, const std::string& queue, int job);
  void on_report(const std::string& id, const platform::JobReport& report);
  void answer_at_deadline(const std::string& id);
  void look_again_later(const std::string& id);
  void look_again(const std::string& id);

  // Any thread. Applies `change` to the entry, tells the callers and
  // listeners what it now says, and has the record saved.
  void update(const std::string& id, const Change& change);
  // Under mutex_.
  void tell(const std::string& id, const ReceiptEntry& entry);
  void answer(Caller& caller, const std::string& id, const ReceiptEntry& entry);
  void schedule_persist();

  std::atomic<platform::App*> app_{nullptr};
  std::atomic<platform::Backend*> backend_{nullptr};
  const std::optional<std::string> record_path_;
  const DeskTimings timings_;

  std::once_flag loaded_;
  std::mutex mutex_;
  ReceiptEntries entries_;
  std::map<std::string, std::vector<Caller>> waiting_;
  std::map<std::string, std::vector<Listener>> listeners_;
  std::uint64_t changes_ = 0;
  bool persist_scheduled_ = false;

  std::mutex write_mutex_;
  std::uint64_t written_ = 0;
  bool save_failing_ = false;
};

}  // namespace tillora::print
