// Parsing of RFC 822 / 2822 style dates.
#pragma once

#include <ctime>

// Seconds since 1970 for the date in text, or -1 when it cannot be read (also for out-of-range
// fields such as a 32nd day). A date without a zone is local time; an unknown zone name counts
// as UTC. now (-1: the current time) supplies the year when the text has none. Thread-safe and
// independent of the process locale.
time_t parsedate(const char* text, time_t now);
