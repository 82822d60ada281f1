// Dates as text in the United States format: "M/D/YYYY h:mm:ss AM".
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "oleaut/calendar.h"
#include "oleaut/number_text.h"

namespace {

// Kept in lower case because tokenize lowers a word before comparing; the index plus one is the
// month number.
const char *const month_names[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

struct token {
  enum kind_t { number, word, separator } kind;
  int value = 0;      // number value, or month 1-12 for month words, or 0 / 12 for AM / PM
  int length = 0;     // digits of a number
  char16_t sep = 0;   // which separator
  bool is_month = false;
  bool is_ampm = false;
};

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Splits the text into numbers, words and separators. Blanks, tabs and commas only divide tokens
// and leave none behind; an unknown character or word fails the whole text.
bool tokenize(const char16_t *p, std::vector<token> &out) {
  while (*p) {
    if (*p == u' ' || *p == u'\t' || *p == u',') {
      ++p;
      continue;
    }
    token t{};
    if (*p >= u'0' && *p <= u'9') {
      t.kind = token::number;
      while (*p >= u'0' && *p <= u'9') {
        // Only the first nine digits enter the value, so the int cannot overflow; length still
        // counts them all, because the year rules depend on it.
        if (t.length < 9) t.value = t.value * 10 + (*p - u'0');
        ++t.length;
        ++p;
      }
    } else if ((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z')) {
      std::string w;
      while ((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z')) w.push_back(char(lower(*p++)));
      t.kind = token::word;
      if (w == "am" || w == "a") {
        t.is_ampm = true;
        t.value = 0;
      } else if (w == "pm" || w == "p") {
        t.is_ampm = true;
        t.value = 12;
      } else {
        for (int m = 0; m < 12; ++m) {
          std::string name = month_names[m];
          // Accepts the full name or exactly its first three letters: "sep" and "september" match,
          // "sept" does not.
          if (w == name || (w.size() == 3 && name.compare(0, 3, w) == 0)) {
            t.is_month = true;
            t.value = m + 1;
          }
        }
        if (!t.is_month) return false;
      }
    } else if (*p == u'/' || *p == u'-' || *p == u':' || *p == u'.') {
      t.kind = token::separator;
      t.sep = *p == u'.' ? u':' : *p;  // a period separates the parts of a time
      ++p;
    } else {
      return false;
    }
    out.push_back(t);
  }
  return true;
}

// Goes by the digits written, not the value: "29" is 2029, "30" is 1930, but "0029" stays 29 and
// is then refused by valid_date.
int full_year(const token &t) {
  if (t.length <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

// The lower bound of 100 also keeps accepted years clear of the two-digit rule that
// VarDateFromUdate applies later.
bool valid_date(int y, int m, int d) {
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= qm::oleaut::days_in_month(y, m);
}

int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

// Cuts the time out of the token list first, then reads whatever remains as the date. Either half
// may be missing, but not both.
HRESULT parse_date(const char16_t *text, DATE *out) {
  std::vector<token> toks;
  if (!text || !tokenize(text, toks) || toks.empty()) return DISP_E_TYPEMISMATCH;
  // Time: h:mm[:ss] with an optional AM/PM, or h AM/PM.
  bool have_time = false;
  int hour = 0, minute = 0, second = 0;
  // Looks for the first number that starts a time. A number with neither a colon and another
  // number after it nor AM/PM is passed over and left for the date.
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].kind != token::number) continue;
    size_t j = i;
    std::vector<int> parts{toks[j].value};
    while (j + 2 < toks.size() && toks[j + 1].kind == token::separator && toks[j + 1].sep == u':' &&
           toks[j + 2].kind == token::number && parts.size() < 3) {
      parts.push_back(toks[j + 2].value);
      j += 2;
    }
    bool ampm = j + 1 < toks.size() && toks[j + 1].is_ampm;
    if (parts.size() < 2 && !ampm) continue;
    hour = parts[0];
    minute = parts.size() > 1 ? parts[1] : 0;
    second = parts.size() > 2 ? parts[2] : 0;
    if (ampm) {
      if (hour < 1 || hour > 12) return DISP_E_TYPEMISMATCH;
      // The modulo makes 12 AM hour 0 and 12 PM hour 12; 3 PM is 3 + 12 = 15.
      hour = hour % 12 + toks[j + 1].value;
      ++j;
    }
    if (hour > 23 || minute > 59 || second > 59) return DISP_E_TYPEMISMATCH;
    have_time = true;
    // Removes the time with its colons and AM/PM mark. A second time in the text therefore stays
    // behind and fails in the date loop, which takes no colon and no AM/PM word.
    toks.erase(toks.begin() + long(i), toks.begin() + long(j) + 1);
    break;
  }
  // Date: what is left.
  bool have_date = false;
  int year = 0, month = 0, day = 0;
  std::vector<token> nums;
  int month_word = 0;
  char16_t sep = 0;
  // Numbers are kept in the order written. One kind of separator must serve throughout, so
  // "1/2-2020" is refused, as is a second month name.
  for (const token &t : toks) {
    if (t.kind == token::number) nums.push_back(t);
    else if (t.is_month && !month_word) month_word = t.value;
    else if (t.kind == token::separator && (sep == 0 || sep == t.sep) && t.sep != u':') sep = t.sep;
    else return DISP_E_TYPEMISMATCH;
  }
  // With a month name the first number is the day and the second the year, so "March 5 2020" and
  // "5 March 2020" read alike.
  if (month_word) {
    if (nums.empty() || nums.size() > 2) return DISP_E_TYPEMISMATCH;
    month = month_word;
    day = nums[0].value;
    year = nums.size() == 2 ? full_year(nums[1]) : current_year();
    have_date = true;
  } else if (nums.size() == 3) {
    if (nums[0].length == 4) {  // year first: 1970-01-01, 1970/1/1
      year = nums[0].value;
      month = nums[1].value;
      day = nums[2].value;
    } else {
      month = nums[0].value;
      day = nums[1].value;
      year = full_year(nums[2]);
      // Month first is the rule; the two are swapped only if that makes an impossible date
      // possible. 25/12/2020 is 25 December, while 5/6/2020 stays 6 May... read as month 5, day 6.
      if (!valid_date(year, month, day) && valid_date(year, day, month)) std::swap(month, day);
    }
    have_date = true;
  } else if (nums.size() == 2) {
    month = nums[0].value;
    day = nums[1].value;
    year = current_year();
    // Validity depends on the current year here: "2/29" is refused outside leap years.
    if (!valid_date(year, month, day) && valid_date(year, day, month)) std::swap(month, day);
    have_date = true;
  } else if (!nums.empty()) {
    return DISP_E_TYPEMISMATCH;
  }
  if (!have_date && !have_time) return DISP_E_TYPEMISMATCH;
  if (have_date && !valid_date(year, month, day)) return DISP_E_TYPEMISMATCH;
  UDATE ud{};
  // A time alone is put on day 0, so the result is the bare fraction: "6:00" gives 0.25.
  ud.st.wYear = WORD(have_date ? year : 1899);
  ud.st.wMonth = WORD(have_date ? month : 12);
  ud.st.wDay = WORD(have_date ? day : 30);
  ud.st.wHour = WORD(hour);
  ud.st.wMinute = WORD(minute);
  ud.st.wSecond = WORD(second);
  return SUCCEEDED(VarDateFromUdate(&ud, 0, out)) ? S_OK : DISP_E_TYPEMISMATCH;
}

}  // namespace

// The locale and flags have no effect; text is read by the same month-first rules whatever the
// caller passes.
QM_API HRESULT WINAPI VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE *pdateOut) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)lcid;
    (void)dwFlags;
    if (!pdateOut) return E_INVALIDARG;
    if (!strIn) return DISP_E_TYPEMISMATCH;
    return parse_date(reinterpret_cast<const char16_t *>(strIn), pdateOut);
  });
}

QM_API HRESULT WINAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)lcid;
    if (!pbstrOut) return E_INVALIDARG;
    UDATE ud;
    if (FAILED(VarUdateFromDate(dateIn, 0, &ud))) return E_INVALIDARG;
    const SYSTEMTIME &st = ud.st;
    bool time_is_zero = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
    bool day_is_zero = dateIn > -1.0 && dateIn < 1.0;
    // Without flags a half that is zero is left out: 2.0 gives "1/1/1900", 0.25 gives "6:00:00 AM"
    // and 2.25 gives both. Both flags together suppress both halves and leave the text empty.
    bool show_date = !(dwFlags & VAR_TIMEVALUEONLY) && ((dwFlags & VAR_DATEVALUEONLY) || !day_is_zero || time_is_zero);
    bool show_time = !(dwFlags & VAR_DATEVALUEONLY) && ((dwFlags & VAR_TIMEVALUEONLY) || !time_is_zero || day_is_zero);
    // For 0.0 both tests above come out true; dropping the date leaves "12:00:00 AM".
    if (show_date && day_is_zero && time_is_zero && !(dwFlags & VAR_DATEVALUEONLY)) show_date = false;
    char buf[64];
    std::string text;
    if (show_date) {
      std::snprintf(buf, sizeof buf, "%u/%u/%u", st.wMonth, st.wDay, st.wYear);
      text = buf;
    }
    if (show_time) {
      // Hours 0 and 12 both leave remainder 0 and are shown as 12.
      unsigned h12 = st.wHour % 12 ? st.wHour % 12 : 12;
      std::snprintf(buf, sizeof buf, "%u:%02u:%02u %s", h12, st.wMinute, st.wSecond, st.wHour < 12 ? "AM" : "PM");
      if (!text.empty()) text += ' ';
      text += buf;
    }
    // The text is plain ASCII, so widening it char by char gives correct UTF-16.
    return qm::oleaut::make_bstr(std::u16string(text.begin(), text.end()), pbstrOut);
  });
}
