/*
 * Formats in two passes, one to measure and one to write, into a shared buffer whose content lasts
 * until the next call. Arguments must not point into that buffer, since it is overwritten before
 * the second pass reads them.
 */
#include "ScratchText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

std::string ScratchText;

namespace {
// A "C" locale for this thread while formatting, so %f prints a point.
class CNumericScope {
 public:
  CNumericScope() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0))), old_(uselocale(c_)) {}
  ~CNumericScope() {
    // The old locale goes back first; a locale still in use must not be freed.
    uselocale(old_);
    freelocale(c_);
  }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  locale_t c_;
  locale_t old_;
};
}  // namespace

const std::string& FormatScratch(const char* format, ...) {
  CNumericScope cLocale;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  ScratchText.assign(needed > 0 ? std::size_t(needed) : 0, '\0');
  // The extra byte is for the terminating zero, which lands on the string's own terminator.
  if (needed > 0) std::vsnprintf(ScratchText.data(), ScratchText.size() + 1, format, again);
  va_end(again);
  return ScratchText;
}
