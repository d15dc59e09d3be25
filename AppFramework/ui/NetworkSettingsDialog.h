#pragma once
#include "YesNoDialog.h"

class QLineEdit;
class TXMLSettings;

// Where the database of this workstation is in network mode. OK writes the
// four keys and saves the settings file; the values take effect at the next
// start. Network mode itself is switched by "db_server\network" only.
class TfrmNetworkSettings : public TfrmYesNo {
    Q_OBJECT
public:
    // defaultDatabase: the database path proposed when none is set (the
    // program's own database file).
    // role: the database role the program's user must hold on the server (told under the fields)
    TfrmNetworkSettings(TXMLSettings* settings, const QString& defaultDatabase, QWidget* parent = nullptr,
                        const QString& role = {});

    QLineEdit* eServer = nullptr;
    QLineEdit* eDBFile = nullptr;
    QLineEdit* eDBLogin = nullptr;
    QLineEdit* eDBPass = nullptr;

    // Writes the fields back and saves the settings file (OK).
    void WriteSettings();

protected:
    bool CloseQuery(int result) override;

private:
    TXMLSettings* m_target;
};
