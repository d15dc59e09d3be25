#pragma once
#include <QScrollArea>

class QPushButton;
class QVBoxLayout;
class TfrmEditContract;

// The "Документи" page of the entry window: one coloured line per paper of
// the contract (ticket and expense order, each payment, each additional loan,
// the closing), each with its print buttons. Rebuilt whenever it is opened.
class TContractDocumentsPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TContractDocumentsPage(TfrmEditContract& w);
    void Rebuild();

private:
    // A line (TPrintItemFrame): a title and up to two print buttons.
    QWidget* addLine(const QString& name, const QColor& colour, const QString& title, QList<QPair<QString, std::function<void()>>> buttons);
    TfrmEditContract& w;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_lines = nullptr;
};
