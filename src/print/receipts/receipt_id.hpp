#pragma once
// The page's own id of a sale, which keeps a receipt from printing twice.
#include <string_view>

namespace tillora::print {

inline constexpr std::size_t kLongestReceiptId = 64;
inline constexpr const char* kReceiptIdRule =
    "receiptId must be a string of 1 to 64 characters, each one of A-Z a-z 0-9 . _ : -";

bool is_receipt_id(std::string_view id);

}  // namespace tillora::print
