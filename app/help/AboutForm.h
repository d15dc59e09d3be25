#pragma once
#include "ui/YesNoDialog.h"

class QLabel;
class Tdm;

// "За програмата": what runs here — the program and its version, the data
// folder and the database in use, the schema version and the versions of
// the engine and the libraries. Support asks for exactly these.
class TfrmAbout : public TfrmYesNo {
    Q_OBJECT
public:
    explicit TfrmAbout(Tdm* dm, QWidget* parent = nullptr);
    static void Execute(Tdm* dm, QWidget* parent = nullptr);

    // The shown lines as (caption, value): the window and the tests read the same.
    static QList<QPair<QString, QString>> Facts(Tdm* dm);
    QLabel* lblFacts = nullptr;
};
