#include "MainForm.h"
#include "DM.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

TMainForm::TMainForm(Tdm* dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    setWindowTitle(QApplication::applicationDisplayName());
    auto* label = new QLabel(QStringLiteral("Обект: %1").arg(dm->DatabasePath), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    statusBar()->showMessage(QStringLiteral("Потребител: %1").arg(dm->UserName));
    resize(1024, 700);

    // the clock check asks the program to end: do it without the exit question
    auto* forceWatch = new QTimer(this);
    forceWatch->setInterval(5000);
    connect(forceWatch, &QTimer::timeout, this, [this] {
        if (Tdm::ForceClose) {
            hide();
            qApp->quit();
        }
    });
    forceWatch->start();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    if (Tdm::ForceClose) {
        e->accept();
        return;
    }
    const auto answer = QMessageBox::question(this, QStringLiteral("Потвърждение"),
                                              QStringLiteral("Желаете ли да приключите работа с програмата?"),
                                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) e->accept();
    else e->ignore();
}
