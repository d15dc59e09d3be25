#include "BenchSupport.h"

#include "MessageSink.h"

#include <QString>

#include <cstdio>

bool ReadBenchArgs(int argc, char** argv, const char* program, int& contracts, int& runs)
{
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
