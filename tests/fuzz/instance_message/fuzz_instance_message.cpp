// The bytes a second start sends to the running copy, read as a notification;
// and notifications built from any directory and arguments, read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <string>
#include <vector>

#include "shell/single_instance/message.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace single_instance = tillora::shell::single_instance;

namespace {

// Keeps the round trip below to texts without NUL bytes.
std::string without_nul(std::string text) {
  std::erase(text, '\0');
  return text;
}

// Gives the text as it should read back, with U+FFFD for invalid bytes. The return copies GLib's
// string before g_autofree releases it.
std::string valid(const std::string& text) {
  g_autofree gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Arbitrary bytes may be refused, but a message that is accepted must carry at least one
  // argument.
  if (const auto notification = single_instance::parse_message(bytes)) FUZZ_CHECK(!notification->arguments.empty());

  FuzzedDataProvider input(data, size);
  const std::string directory = without_nul(input.ConsumeRandomLengthString(64));
  // At least one argument, to match the check above; each may itself be empty.
  std::vector<std::string> arguments(input.ConsumeIntegralInRange(1, 6));
  for (auto& argument : arguments) argument = without_nul(input.ConsumeRandomLengthString(32));

  const std::string message = single_instance::build_message(directory, arguments);
  const auto read = single_instance::parse_message(message);
  FUZZ_CHECK(read);
  // Compared with the repaired text, not the input: a lone 0xFF byte must come back as U+FFFD.
  FUZZ_CHECK(read->directory == valid(directory));
  FUZZ_CHECK(read->arguments.size() == arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) FUZZ_CHECK(read->arguments[i] == valid(arguments[i]));
  return 0;
}
