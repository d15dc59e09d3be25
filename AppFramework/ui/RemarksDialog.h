#pragma once
#include "YesNoDialog.h"

class QPlainTextEdit;

// Free text notes (of a backup, of a scrapping of goods).
class TfrmRemarks : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmRemarks(QWidget* parent = nullptr);
    QPlainTextEdit* Memo() const { return m_memo; }

private:
    QPlainTextEdit* m_memo;
};

// Opens the notes dialog with the caption and text; on OK the text takes the
// memo's text and the result is true.
bool EditRemarks(const QString& caption, QString& text, QWidget* parent = nullptr);
