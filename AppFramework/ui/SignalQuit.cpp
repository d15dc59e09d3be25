#include "SignalQuit.h"
#include "BaseMainForm.h"
#include "Deadline.h"
#include "ErrorLog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace SignalQuit {
namespace {

std::atomic<int> g_requested{0};
std::atomic<bool> g_ending{false};
std::atomic<int> g_endStatus{0};
std::atomic<bool> g_logged{false};
bool g_inProgress = false;
std::function<void(int)> g_observer;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t quitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

void endNow(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

// The log line, also before the log's path is known (stderr keeps it then).
void logLine(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    if (!ErrorLog::Path().isEmpty()) {
        ErrorLog::Append(text);
        g_logged = true;
    }
}

void onSignal(int sig)
{
    if (g_ending) {
        logLine(QStringLiteral("Сигнал %1 по време на изхода: програмата спира веднага").arg(sig));
        endNow(g_endStatus);
    }
    int none = 0;
    if (!g_requested.compare_exchange_strong(none, sig)) return;   // a quit is already on its way
    logLine(QStringLiteral("Изход по сигнал %1").arg(sig));
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [sig] { QuitNow(sig); }, Qt::QueuedConnection);
    TDeadline::Detached(kQuitMs, [sig] {
        logLine(QStringLiteral("Програмата не приключи до %1 секунди след сигнал %2 и беше спряна").arg(kQuitMs / 1000).arg(sig));
        endNow(128 + sig);
    });
}

// The modal windows from the innermost out; each one's nested event loop
// ends when control gets back to it.
void closeModalWindows()
{
    for (int guard = 0; guard < 50; ++guard) {
        QWidget* w = QApplication::activeModalWidget();
        auto* dlg = qobject_cast<QDialog*>(w);
        if (!dlg) break;
        QPointer<QDialog> p(dlg);
        dlg->reject();   // an edit window cancels its changes (InProgress: without asking)
        if (p && p->isVisible()) p->QDialog::done(QDialog::Rejected);   // a box that waits for a real answer
        if (p && p->isVisible()) p->hide();
    }
}

} // namespace

void Start()
{
    // an inherited "ignore" would drop the signals before anyone could take them
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            const int sig = ::sigwaitinfo(&set, nullptr);
            if (sig > 0) onSignal(sig);
        }
    }).detach();
}

int Requested()
{
    const int sig = g_requested;
    // a signal before the log's path was known is written there once it is
    if (sig && !g_logged.exchange(true) && !ErrorLog::Path().isEmpty())
        ErrorLog::Append(QStringLiteral("Изход по сигнал %1").arg(sig));
    return sig;
}

void ThrowIfRequested()
{
    if (Requested()) throw Interrupted{};
}

bool InProgress() { return g_inProgress; }

void SetObserver(std::function<void(int)> observer) { g_observer = std::move(observer); }

void QuitNow(int signalNumber)
{
    if (g_inProgress) return;
    g_inProgress = true;
    if (g_requested == 0) {
        g_requested = signalNumber;
        ErrorLog::Append(QStringLiteral("Изход по сигнал %1").arg(signalNumber));
        g_logged = true;
    }
    if (g_observer) g_observer(signalNumber);
    closeModalWindows();
    // the main windows first: closing one deletes the windows it keeps, which
    // are top-level windows too (a list taken before would point at freed ones)
    QList<QPointer<TBaseMainForm>> mains;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TBaseMainForm*>(w)) mains << main;
    for (const QPointer<TBaseMainForm>& main : mains) {
        if (!main) continue;
        main->ConfirmClose = nullptr;
        main->close();
    }
    // every running loop, the nested ones too; an exec() begun after this returns at once
    QCoreApplication::exit(0);
}

void Reset()
{
    g_inProgress = false;
    g_requested = 0;
    g_logged = false;
}

void EndWithin(int ms, int status)
{
    g_endStatus = status;
    if (g_ending.exchange(true)) return;
    TDeadline::Detached(ms, [ms] {
        logLine(QStringLiteral("Изходът не завърши до %1 секунди: програмата спира").arg(ms / 1000));
        endNow(g_endStatus);
    });
}

} // namespace SignalQuit
