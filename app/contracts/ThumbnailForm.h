#pragma once
#include "ui/YesNoDialog.h"

#include <QImage>
#include <functional>

class QLabel;
class QPushButton;

// "Управление на Снимка": takes in one picture file, scaled to the photo box
// and kept as JPEG; OK hands it to the photos page.
class TfrmThumbnail : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmThumbnail(QWidget* parent = nullptr);

    // Loads the file ("Зареди" after its dialog); false with the message when refused.
    bool LoadFile(const QString& path);
    void Clear();
    bool Loaded() const { return !m_jpeg.isEmpty(); }
    const QByteArray& Jpeg() const { return m_jpeg; }
    const QImage& Image() const { return m_image; }

    QLabel* imgBox = nullptr;   // 384 × 288
    QPushButton *btnLoad = nullptr, *btnSave = nullptr, *btnClear = nullptr;

    // Tests answer the file dialogs here (an empty text: cancelled).
    static std::function<QString(const QString& folder)> OpenFileHook;
    static std::function<QString()> SaveFileHook;

private:
    void load();
    void saveToFile();
    void show();
    QImage m_image;
    QByteArray m_jpeg;
};
