/*
 * Lets the user pick one picture, preview it in a fixed box and keep it as JPEG bytes for the
 * caller. Photos::LoadFile yields the preview image and the bytes together; they are stored and
 * cleared as a pair, and the private show() then redraws the box and the save button from them. A
 * refused file leaves the earlier picture in place. The folder of the last accepted file is
 * remembered in the application settings.
 */
#include "contracts/ThumbnailForm.h"

#include "XMLSettings.h"
#include "contracts/Photos.h"
#include "ui/BaseForm.h"
#include "ui/MessageForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Both hooks are static and start empty, so the real file dialogs run. A hook that is set stays
// set for later windows until it is reset.
std::function<QString(const QString&)> TfrmThumbnail::OpenFileHook;
std::function<QString()> TfrmThumbnail::SaveFileHook;

namespace {
const QString kImportDirKey = QStringLiteral("Thumbnail\\ImportDir");
}

TfrmThumbnail::TfrmThumbnail(QWidget* parent) : TfrmYesNo(parent)
{
    setObjectName(QStringLiteral("frmThumbnail"));
    setWindowTitle(QStringLiteral("Управление на Снимка"));
    btnCancel->setText(QStringLiteral("Отказ"));
    auto* v = new QVBoxLayout(Content());
    imgBox = new QLabel(Content());
    imgBox->setObjectName(QStringLiteral("imgBox"));
    imgBox->setFixedSize(Photos::kBoxWidth, Photos::kBoxHeight);
    imgBox->setAlignment(Qt::AlignCenter);
    imgBox->setFrameShape(QFrame::StyledPanel);
    imgBox->setStyleSheet(QStringLiteral("background: #ffffff;"));
    v->addWidget(imgBox, 0, Qt::AlignHCenter);
    auto* h = new QHBoxLayout;
    btnLoad = new QPushButton(QStringLiteral("Зареди"), Content());
    btnSave = new QPushButton(QStringLiteral("Запиши"), Content());
    btnClear = new QPushButton(QStringLiteral("Изчисти"), Content());
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    for (QPushButton* b : {btnLoad, btnSave, btnClear}) {
        // Push buttons in a QDialog are auto-default, so without this Enter could load or clear a
        // picture instead of confirming the dialog.
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    h->addStretch();
    v->addLayout(h);
    connect(btnLoad, &QPushButton::clicked, this, [this] { load(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { saveToFile(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Clear(); });
    // This is the private redraw, which hides QWidget::show(); it does not open the window. With
    // no picture yet it leaves btnSave disabled.
    show();
}

bool TfrmThumbnail::LoadFile(const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Photos::TLoadResult r = Photos::LoadFile(path);
    // Restored before the message box, so the warning does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok()) {
        ShowMessageBox(r.error, mtWarning, mbOK);
        return false;
    }
    // Reached after success only, so image and bytes change together.
    m_image = r.image;
    m_jpeg = r.jpeg;
    show();
    return true;
}

void TfrmThumbnail::Clear()
{
    m_image = QImage();
    m_jpeg.clear();
    show();
}

void TfrmThumbnail::show()
{
    imgBox->setPixmap(m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image));
    btnSave->setEnabled(!m_image.isNull());
}

void TfrmThumbnail::load()
{
    TXMLSettings* st = AppSettings();
    QString folder = st ? st->ReadString(kImportDirKey, QString()) : QString();
    // No settings object or no remembered folder: start in the program's own folder.
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    const QString file = OpenFileHook ? OpenFileHook(folder)
                                      : QFileDialog::getOpenFileName(this, QStringLiteral("Зареди снимка"), folder,
                                                                     QStringLiteral("Снимки (*.jpg *.jpeg *.png *.bmp)"));
    if (file.isEmpty()) return;
    // A cancelled dialog or refused file does not change the remembered folder.
    if (LoadFile(file) && st) st->WriteString(kImportDirKey, QFileInfo(file).absolutePath());
}

void TfrmThumbnail::saveToFile()
{
    // The stored bytes are written as they are, without encoding the picture again.
    if (m_jpeg.isEmpty()) return;
    QString file = SaveFileHook ? SaveFileHook()
                                : QFileDialog::getSaveFileName(this, QStringLiteral("Запиши снимка"), QString(),
                                                               QStringLiteral("JPEG Image File (*.jpg)"));
    if (file.isEmpty()) return;
    // "photo" becomes "photo.jpg"; a name that has a suffix stays as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".jpg");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(m_jpeg) != m_jpeg.size())
        ShowMessageBox(QStringLiteral("Файлът не може да бъде записан: %1").arg(f.errorString()), mtError, mbOK);
}
