#pragma once
#include <QMainWindow>

class Tdm;

// The shop's main window.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(Tdm* dm, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    Tdm* m_dm;
};
