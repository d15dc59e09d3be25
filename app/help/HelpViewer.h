#pragma once
#include "ui/BaseForm.h"

class QTextBrowser;

// "Помощна информация": the user's guide shipped beside the program, read
// inside the program. Links between its pages are followed here; outside
// addresses go to the browser.
class TfrmHelp : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    // The guide's folder: "guide" beside the program, then the installed
    // share folder, then the sources of a developer's build; empty when none has it.
    static QString GuideFolder();
    // Opens the guide (one window, raised when it is open already); false with a message when no guide is found.
    static bool Open(QWidget* parent);

    QTextBrowser* Browser = nullptr;
};
