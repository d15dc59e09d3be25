#pragma once
#include <QDialog>

class Tdm;
class QLineEdit;
class QSpinBox;

// "Настройки за изпращане": what a branch needs to send its data - its code
// and the head office's address (shop-wide), its exchange key and the SMTP
// server of this workstation (the passwords kept sealed in the settings file).
class TfrmExchangeSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExchangeSettings(Tdm* dm, QWidget* parent = nullptr);

    QLineEdit *eCode, *eMail, *eKey, *eKey2, *eHost, *eUser, *ePass, *eFrom, *eCaFile;
    QSpinBox* ePort;

    bool Save();   // false (told why) when a value is refused

protected:
    void accept() override;

private:
    Tdm* m_dm;
};
