#pragma once
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QToolButton;
class TBaseDM;

// The page "Снимки" of the contract window: the photos of the current id,
// one at a time, with navigation, adding and deleting. Photos are written and
// deleted at once, apart from saving the contract.
class TPhotosPage : public QWidget {
    Q_OBJECT
public:
    TPhotosPage(TBaseDM* dm, std::function<int()> currentId, QWidget* parent = nullptr);

    // Reads the photos of the current id again and shows the first.
    void Reload();
    int Count() const { return int(m_ids.size()); }
    int Position() const { return m_pos; }   // 0-based, -1 with none
    void GoTo(int pos);
    // Stores a photo for the current id and shows it (the last).
    void AddPhoto(const QByteArray& jpeg);
    void DeleteCurrent();
    void SetActive(bool active);   // navigation works only while the page is shown

    QLabel *imgPhoto = nullptr, *lblPosition = nullptr;
    QAction *actnFirst = nullptr, *actnPrior = nullptr, *actnNext = nullptr, *actnLast = nullptr, *actnAdd = nullptr,
            *actnDelete = nullptr;

    // Tests run the dialog's part here: returns the JPEG to store, empty when cancelled.
    static std::function<QByteArray(QWidget* parent)> AddDialogHook;

signals:
    void CountChanged(int count);

private:
    void showCurrent();
    void updateActions();
    void add();
    TBaseDM* m_dm;
    std::function<int()> m_currentId;
    QList<int> m_ids;
    int m_pos = -1;
    bool m_active = false;
};
