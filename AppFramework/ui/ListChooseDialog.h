#pragma once
#include <QDialog>
#include <QVariant>

class QListWidget;
class QPushButton;

// A check list to choose items from (the column chooser and the like). Each
// item has a caption and an attached value.
class TdlgListChoose : public QDialog {
    Q_OBJECT
public:
    explicit TdlgListChoose(QWidget* parent = nullptr);

    void AddItem(const QString& caption, const QVariant& data = QVariant(), bool checked = false);
    void Clear();
    int Count() const;
    QString Caption(int i) const;
    QVariant Data(int i) const;
    bool Checked(int i) const;
    void SetChecked(int i, bool on);
    int CheckedCount() const;

    bool SingleChoice = false;
    bool AllowEmpty = false;   // OK with nothing checked
    bool ForbidAll = false;    // refuse OK with every item checked
    void SetAllNoneVisible(bool on);
    void SetDragReorder(bool on);

    QListWidget* List() const { return m_list; }
    QPushButton* btnAll = nullptr;    // "Всички"
    QPushButton* btnNone = nullptr;   // "Никой"
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The checks of OK; shows the reason and returns false when the choice is refused.
    bool CheckChoice();

protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;

private:
    QListWidget* m_list = nullptr;
};
