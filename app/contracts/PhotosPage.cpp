/*
 * Shows the photos of one contract one at a time, with browsing, adding and deleting. The page
 * keeps only the list of photo ids and a position in it, -1 when the list is empty; the picture is
 * read from the database each time it is shown. Reload fills the list and must be called before
 * anything can appear. Adding and deleting write to the database first and then go through Reload,
 * so the list follows the table. Each change of position ends in showCurrent, which also refreshes
 * the buttons and emits the count.
 */
#include "contracts/PhotosPage.h"

#include "BaseDM.h"
#include "contracts/Photos.h"
#include "contracts/ThumbnailForm.h"
#include "ui/MessageForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// When set, it supplies the JPEG instead of the dialog; its result is stored the same way, and an
// empty one adds nothing.
std::function<QByteArray(QWidget*)> TPhotosPage::AddDialogHook;

// Builds the controls without querying the database. The contract id is asked for through
// currentId at each use, not kept, so the page follows a window whose contract changes.
TPhotosPage::TPhotosPage(TBaseDM* dm, std::function<int()> currentId, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_currentId(std::move(currentId))
{
    setObjectName(QStringLiteral("tsPhotos"));
    auto* v = new QVBoxLayout(this);
    imgPhoto = new QLabel(this);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    // Larger than the 384 × 288 box that LoadFile scales to, so such photos are shown unscaled.
    imgPhoto->setFixedSize(512, 334);
    imgPhoto->setAlignment(Qt::AlignCenter);
    imgPhoto->setFrameShape(QFrame::StyledPanel);
    imgPhoto->setStyleSheet(QStringLiteral("background: #ffffff;"));
    v->addStretch();
    v->addWidget(imgPhoto, 0, Qt::AlignHCenter);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    // Each call appends its button to the bar at once, so the order of the calls is the order on
    // screen; the position label goes in between. The buttons take their enabled state from the
    // actions, which is why updateActions deals with actions alone.
    auto make = [this, bar](const char* name, const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
        auto* a = new QAction(style()->standardIcon(icon), text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return a;
    };
    actnFirst = make("actnFirst", QString(), QStringLiteral("Първа снимка"), QStyle::SP_MediaSkipBackward);
    actnPrior = make("actnPrior", QString(), QStringLiteral("Предишна снимка"), QStyle::SP_MediaSeekBackward);
    lblPosition = new QLabel(this);
    lblPosition->setObjectName(QStringLiteral("lblPosition"));
    lblPosition->setMinimumWidth(100);
    lblPosition->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblPosition);
    actnNext = make("actnNext", QString(), QStringLiteral("Следваща снимка"), QStyle::SP_MediaSeekForward);
    actnLast = make("actnLast", QString(), QStringLiteral("Последна снимка"), QStyle::SP_MediaSkipForward);
    bar->addSpacing(20);
    actnAdd = make("actnAddPhoto", QStringLiteral("Добави"), QStringLiteral("Добавяне на снимка"), QStyle::SP_FileDialogNewFolder);
    actnDelete = make("actnDeletePhoto", QStringLiteral("Изтрий"), QStringLiteral("Изтриване на текуща снимка"), QStyle::SP_TrashIcon);
    bar->addStretch();
    v->addLayout(bar);
    v->addStretch();
    connect(actnFirst, &QAction::triggered, this, [this] { GoTo(0); });
    connect(actnPrior, &QAction::triggered, this, [this] { GoTo(m_pos - 1); });
    connect(actnNext, &QAction::triggered, this, [this] { GoTo(std::min(m_pos + 1, Count() - 1)); });
    connect(actnLast, &QAction::triggered, this, [this] { GoTo(Count() - 1); });
    connect(actnAdd, &QAction::triggered, this, [this] { add(); });
    connect(actnDelete, &QAction::triggered, this, [this] {
        // An exception must not leave a slot and pass through Qt's event loop, so a failed delete
        // is reported here.
        try {
            DeleteCurrent();
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
        }
    });
    updateActions();
}

// Always returns to the first photo. The order by ID gives the browsing order, and AddPhoto counts
// on it to find the new photo last. Without a callback the contract id is 0.
void TPhotosPage::Reload()
{
    m_ids.clear();
    const int act = m_currentId ? m_currentId() : 0;
    for (const QVariantList& r : m_dm->SelectRows(QStringLiteral("select ID from PHOTOS where ACT_ID = :ACT_ID order by ID"),
                                                  {{QStringLiteral("ACT_ID"), act}}))
        m_ids << r.value(0).toInt();
    m_pos = m_ids.isEmpty() ? -1 : 0;
    showCurrent();
}

// Out-of-range positions are clamped, so Prior on the first photo (-1) stays at 0. An empty list
// returns early, as the clamp would otherwise have an upper bound below its lower one.
void TPhotosPage::GoTo(int pos)
{
    if (m_ids.isEmpty()) return;
    m_pos = std::clamp(pos, 0, Count() - 1);
    showCurrent();
}

void TPhotosPage::showCurrent()
{
    // This test must come before m_ids is indexed.
    if (m_pos < 0) {
        imgPhoto->setPixmap(QPixmap());
        lblPosition->setText(QStringLiteral("няма записани"));
    } else {
        // one photo at a time: a contract with many photos never holds them all in memory
        const QByteArray jpeg = m_dm->SelectValue(QStringLiteral("select PHOTO from PHOTOS where ID = :ID"),
                                                  {{QStringLiteral("ID"), m_ids[m_pos]}}).toByteArray();
        QPixmap pm;
        // Bytes that can't be decoded leave the pixmap null: the picture area is blank, but the
        // position is still shown and the photo can still be deleted.
        pm.loadFromData(jpeg, "JPEG");
        imgPhoto->setPixmap(pm);
        lblPosition->setText(QStringLiteral("%1/%2").arg(m_pos + 1).arg(Count()));
    }
    updateActions();
    // Emitted at every showing, also when only the position moved, so a receiver can get the same
    // count repeatedly.
    emit CountChanged(Count());
}

void TPhotosPage::SetActive(bool active)
{
    m_active = active;
    updateActions();
}

// With a single photo First, Prior and Last are off. Next has no position test: on the last photo
// it stays enabled and GoTo shows that photo again.
void TPhotosPage::updateActions()
{
    const bool any = !m_ids.isEmpty();
    actnFirst->setEnabled(m_active && any && m_pos > 0);
    actnPrior->setEnabled(m_active && any && m_pos > 0);
    actnNext->setEnabled(m_active && any);
    actnLast->setEnabled(m_active && any && m_pos < Count() - 1);
    actnDelete->setEnabled(any);
}

// Empty bytes mean nothing was chosen. Reload goes to the first photo, so the second step is
// needed to show the one just added; with three photos before, the label ends at 4/4.
void TPhotosPage::AddPhoto(const QByteArray& jpeg)
{
    if (jpeg.isEmpty()) return;
    Photos::Store(*m_dm, m_currentId ? m_currentId() : 0, jpeg);
    Reload();
    GoTo(Count() - 1);
}

// Deleting the third of five photos leaves the page at 1/4, because Reload starts from the
// beginning.
void TPhotosPage::DeleteCurrent()
{
    if (m_pos < 0) return;
    m_dm->ExecSQL(QStringLiteral("delete from PHOTOS where ID = :ID"), {{QStringLiteral("ID"), m_ids[m_pos]}});
    Reload();
}

void TPhotosPage::add()
{
    QByteArray jpeg;
    if (AddDialogHook) {
        jpeg = AddDialogHook(this);
    } else {
        TfrmThumbnail dlg(this);
        dlg.setWindowTitle(QStringLiteral(" Нова Снимка"));
        // A cancelled dialog, or one accepted with no picture loaded, leaves jpeg empty and
        // AddPhoto then does nothing.
        if (dlg.exec() == QDialog::Accepted && dlg.Loaded()) jpeg = dlg.Jpeg();
    }
    try {
        AddPhoto(jpeg);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}
