#include "SignalQuit.h"
#include "BaseMainForm.h"
#include "ErrorLog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SignalQuit {
namespace {

int g_fds[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
bool g_inProgress = false;
std::function<void(int)> g_observer;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    // a full pipe means a quit is already on its way
    [[maybe_unused]] const ssize_t n = ::write(g_fds[1], &b, 1);
    errno = saved;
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

bool InProgress() { return g_inProgress; }

void SetObserver(std::function<void(int)> observer) { g_observer = std::move(observer); }

void QuitNow(int signalNumber)
{
    if (g_inProgress) return;
    g_inProgress = true;
    ErrorLog::Append(QStringLiteral("Изход по сигнал %1").arg(signalNumber));
    if (g_observer) g_observer(signalNumber);
    closeModalWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<TBaseMainForm*>(w)) {
            main->ConfirmClose = nullptr;
            main->close();
        }
    }
    // every running loop, the nested ones too; an exec() begun after this returns at once
    QCoreApplication::exit(0);
}

void Install()
{
    if (g_fds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) return;
        ::fcntl(g_fds[1], F_SETFL, ::fcntl(g_fds[1], F_GETFL) | O_NONBLOCK);
        g_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, qApp);
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] {
            unsigned char b = 0;
            if (::read(g_fds[0], &b, 1) == 1) QuitNow(b);
        });
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
        ::sigaction(sig, &sa, nullptr);
        // a parent that started us with the signal blocked must not keep it from us
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    }
}

void Uninstall()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    delete g_notifier;
    g_notifier = nullptr;
    for (int& fd : g_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    g_inProgress = false;
}

} // namespace SignalQuit
