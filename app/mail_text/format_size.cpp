/*
 * Copies the decimal digits, putting the separator before each digit whose remaining count is a
 * multiple of three: 1200 gives 1.200.
 */
#include "app/mail_text/format_size.h"

namespace mobrelle {

std::string FormatSize(uint64_t n, char separator) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

}  // namespace mobrelle
