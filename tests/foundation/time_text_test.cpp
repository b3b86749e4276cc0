/*
 * Checks the conversions between times, durations and English text against fixed tables. The
 * fixture holds TZ at UTC so that the date tests give the same text on any machine. Long dates are
 * made from a time value and then fed back in to get the short form, while durations are parsed
 * and printed in separate tables. Results are read from a fixed string that the caller supplies.
 */
#include "foundation/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/foundation/german_locale.h"
#include "tests/support/environment_holder.h"

namespace {

class time_text_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The C library picks up a changed TZ reliably only through tzset, so the call has to follow
    // the emplace.
    utc.emplace("TZ", "UTC");
    tzset();
  }
  void TearDown() override {
    utc.reset();
    tzset();
  }
  // Optional, so that TearDown can end the holder before its tzset call; a plain member would live
  // until after TearDown.
  std::optional<environment_holder> utc;
};

TEST_F(time_text_test, CtimeText) {
  vesk_fixed_string b;
  vesk_ctime_text(0, b);
  // Unlike the C library's ctime, the text has no line feed at its end.
  EXPECT_STREQ(b.data(), "Thu Jan  1 00:00:00 1970");
}

TEST_F(time_text_test, LongDateAndShortTable) {
  // The days cover each suffix: 1, 22 and 23 follow their last digit, but 12 takes "th". Midnight
  // is written as 12 am.
  struct {
    time_t t;
    const char *long_text, *short_text;
  } cases[] = {
      {1772375405, "Sunday, March 1st, 2026 at 02:30:05 pm", "03/01/26"},
      {1773324000, "Thursday, March 12th, 2026 at 02:00:00 pm", "03/12/26"},
      {1774137600, "Sunday, March 22nd, 2026 at 12:00:00 am", "03/22/26"},
      {1761955200, "Saturday, November 1st, 2025 at 12:00:00 am", "11/01/25"},
      {1767139200, "Wednesday, December 31st, 2025 at 12:00:00 am", "12/31/25"},
      {1769990400, "Monday, February 2nd, 2026 at 12:00:00 am", "02/02/26"},
      {1774224000, "Monday, March 23rd, 2026 at 12:00:00 am", "03/23/26"},
      {1767571200, "Monday, January 5th, 2026 at 12:00:00 am", "01/05/26"},
  };
  for (const auto &c : cases) {
    vesk_fixed_string b;
    vesk_long_date_text(c.t, b);
    EXPECT_STREQ(b.data(), c.long_text);
    vesk_fixed_string s;
    // The input is the long text just made, not c.t, so a fault in the long form can show up in
    // both checks.
    vesk_long_date_to_short(b.data(), s);
    EXPECT_STREQ(s.data(), c.short_text);
  }
  vesk_fixed_string s;
  vesk_long_date_to_short("Sunday, Smarch 1st, 2026", s);
  EXPECT_STREQ(s.data(), "(unknown month)/01/26");
  s.clear();
  vesk_long_date_to_short("Sunday,", s);
  EXPECT_STREQ(s.data(), "");
}

TEST_F(time_text_test, LongDateStaysEnglishUnderGermanLocale) {
  vesk_fixed_string b;
  {
    german_locale german;
    vesk_long_date_text(1772375405, b);
    // The skip returns from the test. Otherwise the block ends here and german is destroyed before
    // the text is compared.
    if (!german.active()) GTEST_SKIP() << "no German locale could be built";
  }
  EXPECT_STREQ(b.data(), "Sunday, March 1st, 2026 at 02:30:05 pm");
}

TEST_F(time_text_test, ParseDurationTable) {
  // "m" means minutes and "mo" months. A month is a twelfth of a year: 12 * 2629728 = 31556736
  // seconds.
  struct {
    const char *text;
    int ok;
    int64_t seconds;
    const char *message;
  } cases[] = {
      {"1 hour and 30 minutes", 1, 5400, ""},
      {"2 w", 1, 1209600, ""},
      {"3 m", 1, 180, ""},
      {"3 mo", 1, 3 * 2629728LL, ""},
      {"1 year, 2 days", 1, 31556736 + 2 * 86400, ""},
      {"0 seconds", 1, 0, ""},
      {"5", 0, 0, "Invalid time specified.  Don't know if you means hours, minutes, etc."},
      {"-5 minutes", 0, 0, "Sorry, you may only specify positive time periods."},
      {"3 fortnights", 0, 0,
       "Sorry, I don't understand 'fortnights'.\nWhat time period would you like?  I can handle "
       "seconds, minutes,\nhour, days, weeks, months, and years."},
      {"soon", 0, 0,
       "Invalid time specified.  Format should be similar to:\n3 years, 2 months, 16 days, 7 hours, 4 minutes"},
      {nullptr, 0, 0, "You must specify a time string."},
  };
  for (const auto &c : cases) {
    vesk_fixed_string b;
    // Starting at -1 shows that a refused text still stores 0.
    int64_t s = -1;
    EXPECT_EQ(vesk_parse_duration(c.text, &s, b), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(s, c.seconds);
    EXPECT_STREQ(b.data(), c.message);
  }
}

TEST_F(time_text_test, ParseDurationRefusesOverflow) {
  std::string text;
  // One term is about 6.3e16 seconds and fits in an int64_t; the running sum passes the limit of
  // about 9.22e18 at the 147th.
  for (int i = 0; i < 200; i++) text += "2000000000 years ";
  vesk_fixed_string b;
  int64_t s = -1;
  EXPECT_EQ(vesk_parse_duration(text.c_str(), &s, b), 0);
  EXPECT_EQ(s, 0);
}

TEST_F(time_text_test, DurationTextTable) {
  // The last unit shown is rounded: with one unit, 2699 seconds becomes 45 minutes, but 2700
  // becomes 1 hour. Units that are zero are left out, unless the whole duration is zero.
  struct {
    int64_t seconds;
    int units;
    const char *text;
  } cases[] = {
      {3725, 3, "1 hour, 2 minutes, 5 seconds"}, {3725, 2, "1 hour, 2 minutes"}, {3725, 1, "1 hour"},
      {2700, 1, "1 hour"},  {2699, 1, "45 minutes"}, {0, 1, "0 seconds"}, {0, 5, "0 seconds"},
      {86400, 2, "1 day"},  {90061, 4, "1 day, 1 hour, 1 minute, 1 second"},
      {2 * 31556736LL + 5, 3, "2 years, 5 seconds"}, {59, 3, "59 seconds"}, {1, 2, "1 second"},
  };
  for (const auto &c : cases) {
    vesk_fixed_string b;
    vesk_duration_text(b, c.seconds, c.units);
    EXPECT_STREQ(b.data(), c.text) << c.seconds << " " << c.units;
  }
}

}  // namespace
