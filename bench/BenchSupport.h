#pragma once

// What every benchmark program does before and while it measures.

#include <functional>
#include <vector>

// "[contracts] [runs]" after the program's name, each kept at its default
// when not given; false, with the usage on stderr, for a value below 1.
bool ReadBenchArgs(int argc, char** argv, const char* program, int& contracts, int& runs);

// The program's messages go to stderr: a benchmark has no one to click them away.
void MessagesToStderr();

double Median(std::vector<double> v);
// Milliseconds that f takes.
double TimeMs(const std::function<void()>& f);
// The most the process has held in memory so far, in MB.
long PeakRssMb();
// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unreadable.
long StatusKb(const char* key);
// What the process holds now, in MB.
long RssNowMb();
// The kernel's peak ("VmHWM") counts again from here.
void ResetPeakRss();

// Medians of the program's step and of its bare counterpart.
struct Pair {
    double program = 0, baseline = 0;
    double ratio() const { return baseline > 0 ? program / baseline : 0.0; }
};
enum class WarmUp { No, Yes };
// Runs program and baseline `runs` times, alternating the order; with a
// warm-up both run once first, so the pages of both are in the cache.
Pair MeasurePair(int runs, const std::function<void()>& program, const std::function<void()>& baseline,
                 WarmUp warmUp = WarmUp::No);
