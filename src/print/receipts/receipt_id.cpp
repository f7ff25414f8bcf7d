/*
 * Tests a sale id against its length limit and spelled-out ASCII ranges, so an accented letter
 * fails whatever the locale.
 */
#include "src/print/receipts/receipt_id.hpp"

#include <algorithm>

namespace tillora::print {

bool is_receipt_id(std::string_view id) {
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
  };
  return !id.empty() && id.size() <= kLongestReceiptId && std::ranges::all_of(id, allowed);
}

}  // namespace tillora::print
