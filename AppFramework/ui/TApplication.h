#pragma once
#include <QApplication>
#include <functional>

// The program's application object. An exception that leaves an event
// handler, a slot or a timer would otherwise end the process without a
// word (Qt's event loop does not let exceptions through); here it is shown
// to the operator with the error box, written to the error log, and the
// program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs fn and reports an exception out of it the same way. Returns false
    // when there was one. For code outside the event loop (the start-up).
    static bool Guard(const std::function<void()>& fn, const QString& context = {});

    // Reports the exception being handled (call inside a catch block).
    static void ReportCurrentException(const QString& context = {});
};
