#pragma once
// Every fallible operation of the shell answers with a value or an error text.
#include <expected>
#include <string>

namespace tillora {

template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace tillora
