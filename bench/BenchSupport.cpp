#include "BenchSupport.h"

#include "MessageSink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sys/resource.h>

#include <algorithm>

#include <cstdio>

bool ReadBenchArgs(int argc, char** argv, const char* program, int& contracts, int& runs)
{
    // toInt gives 0 for text that is no number, so "abc" fails the check below.
    if (argc > 1) contracts = QString::fromLocal8Bit(argv[1]).toInt();
    if (argc > 2) runs = QString::fromLocal8Bit(argv[2]).toInt();
    if (contracts >= 1 && runs >= 1) return true;
    std::fprintf(stderr, "usage: %s [contracts] [runs]\n", program);
    return false;
}

void MessagesToStderr()
{
    Messages().systemError = [](const QString& c, const QString& t) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(c), qPrintable(t));
    };
    Messages().message = [](MsgKind, const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the middle two: 1, 2, 4, 9 give 3.
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double TimeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

long PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes.
    return u.ru_maxrss / 1024;
}

long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

long RssNowMb()
{
    const long kb = StatusKb("VmRSS:");
    return kb < 0 ? -1 : kb / 1024;
}

void ResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

Pair MeasurePair(int runs, const std::function<void()>& program, const std::function<void()>& baseline, WarmUp warmUp)
{
    if (warmUp == WarmUp::Yes) {
        program();
        baseline();
    }
    std::vector<double> p, b;
    for (int i = 0; i < runs; ++i) {
        // Even runs start with the baseline, odd ones with the program, so neither side always
        // follows the other.
        if (i % 2 == 0) {
            b.push_back(TimeMs(baseline));
            p.push_back(TimeMs(program));
        } else {
            p.push_back(TimeMs(program));
            b.push_back(TimeMs(baseline));
        }
    }
    return {Median(p), Median(b)};
}
