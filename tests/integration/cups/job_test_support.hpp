/*
 * Carries job reports from the thread that delivers them to the test thread that waits for them,
 * and gives tests the means to build input and inspect the results. A test passes sink() to a
 * watch, blocks in wait_until or wait_final, then examines copies of the log, whose two vectors
 * share one mutex. The PDF helpers write a whole document in memory, while the file helpers read
 * back what a device stored. The subscription helpers ask whichever server libcups currently
 * points at, so that must be set up before they are called.
 */
#pragma once
// What the job tests look at: the reports a watch received, the documents
// they submit, and what the private daemon and its fake devices kept.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/print_jobs.hpp"

namespace tillora::printing::test_support {

using platform::JobReport;
using platform::JobState;

// Every report one watch received, in order.
class ReportLog {
 public:
  // The callback keeps a bare pointer to this log, so the log must outlive every watch that may
  // still report to it.
  platform::PrintJobs::OnReport sink() {
    return [this](const JobReport& report) {
      {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
        // Pushed under the same lock as the report, so entry i here is the arrival time of report
        // i.
        received_.push_back(std::chrono::system_clock::now());
      }
      // Notified after the inner scope has released the mutex, so a woken waiter can take it at
      // once.
      changed_.notify_all();
    };
  }

  // The predicate is tested before any waiting, so reports already received count. It runs with
  // the mutex held and must not call reports(), states() or received_at() on the same log, which
  // would lock it again. On timeout the result is the predicate's last answer.
  bool wait_until(const std::function<bool(const std::vector<JobReport>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(reports_); });
  }

  bool wait_final(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    // Only the newest report is examined, and an empty log is not final.
    return wait_until([](const auto& reports) { return !reports.empty() && is_final(reports.back().state); },
                      timeout);
  }

  std::vector<JobReport> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  std::vector<std::chrono::system_clock::time_point> received_at() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // The states in the order reported, each run of one state told once.
  std::vector<JobState> states() { return states_of(reports()); }

  // Only neighbours are merged: pending, processing, processing, held, processing gives pending,
  // processing, held, processing. Being static and free of locks, it can be used inside a
  // wait_until predicate.
  static std::vector<JobState> states_of(const std::vector<JobReport>& reports) {
    std::vector<JobState> out;
    for (const JobReport& report : reports) {
      if (out.empty() || out.back() != report.state) out.push_back(report.state);
    }
    return out;
  }

  static bool is_final(JobState state) {
    // Held and stopped are left out because such a job may still go on; gone counts because
    // nothing more can be learnt of it.
    return state == JobState::cancelled || state == JobState::aborted || state == JobState::completed ||
           state == JobState::gone;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<JobReport> reports_;
  std::vector<std::chrono::system_clock::time_point> received_;
};

inline const char* name_of(JobState state) {
  switch (state) {
    case JobState::pending: return "pending";
    case JobState::held: return "held";
    case JobState::processing: return "processing";
    case JobState::stopped: return "stopped";
    case JobState::cancelled: return "cancelled";
    case JobState::aborted: return "aborted";
    case JobState::completed: return "completed";
    case JobState::gone: return "gone";
  }
  return "?";
}

inline std::string describe(const std::vector<JobReport>& reports) {
  std::ostringstream out;
  for (const JobReport& report : reports) {
    out << "\n  " << name_of(report.state) << " attempts=" << report.attempts << " job[";
    for (const auto& reason : report.job_reasons) out << reason << ' ';
    out << "] printer[";
    for (const auto& reason : report.printer_reasons) out << reason << ' ';
    out << ']' << (report.printer_stopped ? " stopped" : "") << (report.retry_at ? " retry_at" : "");
  }
  return out.str();
}

// A one-page PDF of the given page size, nothing drawn but one stroke.
inline std::vector<std::uint8_t> one_page_pdf(double width_pt, double height_pt) {
  std::ostringstream media;
  media << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << width_pt << ' ' << height_pt
        << "] /Contents 4 0 R >>";
  // An object's number is its index plus one, and the references such as "4 0 R" rely on this
  // order. The stream length of 18 is the 17 characters of the stroke and the newline after them.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", media.str(),
      "<< /Length 18 >>\nstream\n0 0 m 100 100 l S\nendstream"};
  std::string body = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the byte where the object starts: 9 for the
    // first, just after the header line.
    offsets.push_back(body.size());
    body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = body.size();
  body += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    // A PDF cross-reference entry is exactly 20 bytes, hence the padded numbers and the blank
    // before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    body += line;
  }
  body += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return {body.begin(), body.end()};
}

// An inch is 72 points or 25.4 mm, so 80 mm is about 226.8 points.
constexpr double points_per_mm = 72.0 / 25.4;

inline std::vector<std::uint8_t> receipt_pdf(double length_mm = 40) {
  return one_page_pdf(80 * points_per_mm, length_mm * points_per_mm);
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t line_count(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::size_t lines = 0;
  // A last line without a newline is counted too; a missing file gives 0.
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The first page's size in points, as pdfinfo reads it; {0, 0} when it cannot.
inline std::pair<double, double> pdf_page_size(const std::filesystem::path& path) {
  struct PipeClose {
    void operator()(FILE* pipe) const { pclose(pipe); }
  };
  const std::string command = "pdfinfo '" + path.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  std::pair<double, double> size{0, 0};
  char line[256];
  while (pipe && std::fgets(line, sizeof line, pipe.get())) {
    // Other lines of the output fail to match and leave the size as it was; the blank after the
    // colon matches any run of spaces.
    std::sscanf(line, "Page size: %lf x %lf pts", &size.first, &size.second);
  }
  return size;
}

// The ids of the subscriptions the server holds for `queue`, whoever made
// them; none when it could not be asked.
inline std::optional<std::vector<int>> subscriptions_of(const std::string& queue) {
  std::unique_ptr<http_t, void (*)(http_t*)> http(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr),
      httpClose);
  if (!http) return std::nullopt;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_SUBSCRIPTIONS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // False asks for the subscriptions of all users, not just those of the requesting one.
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 0);
  // cupsDoRequest frees the request itself, so only the response needs an owner.
  std::unique_ptr<ipp_t, void (*)(ipp_t*)> response(cupsDoRequest(http.get(), request, "/"), ippDelete);
  if (!response) return std::nullopt;
  std::vector<int> ids;
  // This answer means zero subscriptions, which callers can tell apart from the nullopt of a
  // failed request.
  if (ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) return ids;
  for (ipp_attribute_t* attr = ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER); attr;
       attr = ippFindNextAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER)) {
    ids.push_back(ippGetInteger(attr, 0));
  }
  return ids;
}

// Cancels a subscription behind its owner's back, as an administrator or a
// lapsed lease would end it.
inline bool cancel_subscription(int id) {
  ipp_t* request = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  // Successful IPP statuses are the lowest values and this is the last of them, so anything above
  // it is an error.
  return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace tillora::printing::test_support
