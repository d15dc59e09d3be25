#pragma once
#include "ui/BaseForm.h"

#include <QUrl>

class QTextBrowser;

// "Помощна информация": the user's guide shipped beside the program, read
// inside the program. Links between its pages are followed here; outside
// addresses go to the browser.
class TfrmHelp : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    // The guide's folder: "guide" beside the program (a build folder), then
    // ../share/korvina/guide (an installed program), then the copy compiled
    // into the program (":/guide"); empty when none has it. Never a path of the
    // machine the program was built on.
    static QString GuideFolder(const QString& programFolder = QString());
    // A page of the guide in that folder, on disk or in the resources.
    static QUrl GuideUrl(const QString& folder, const QString& page);
    // Opens the guide (one window, raised when it is open already); false with a message when no guide is found.
    static bool Open(QWidget* parent);

    QTextBrowser* Browser = nullptr;
};
