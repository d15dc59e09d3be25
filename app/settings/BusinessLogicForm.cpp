#include "settings/BusinessLogicForm.h"

#include "data/DM.h"
#include "db/FbError.h"
#include "data/BusinessRules.h"
#include "ui/MessageForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Makes the tinted note that stands below a rule; the parent widget owns the label.
QLabel* explanation(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setWordWrap(true);
    l->setIndent(22);   // under the box's text, not under its square
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x80));
    l->setPalette(p);
    return l;
}

}  // namespace

TfrmBusinessLogic::TfrmBusinessLogic(Tdm* dm, QWidget* parent) : TfrmYesNo(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmBusinessLogic"));
    setWindowTitle(QStringLiteral("Бизнес логика"));
    btnOK->setText(QStringLiteral("Запис"));
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnCancel->setText(QStringLiteral("Отказ"));
    // The direct way from the button to accept is cut, otherwise the dialog would close even when
    // the save failed.
    disconnect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        try {
            SaveValues();
        } catch (const FbError& e) {
            // The dialog stays open with the user's choices, so the save can be tried again.
            ShowErrorMessage(e);
            return;
        }
        accept();
    });

    Pages = new QTabWidget(Content());
    Pages->setUsesScrollButtons(false);   // every page name in sight; the dialog grows to hold them
    Pages->setObjectName(QStringLiteral("Pages"));
    auto* lay = new QVBoxLayout(Content());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(Pages);

    QWidget* page = nullptr;
    QVBoxLayout* pageLay = nullptr;
    QString pageName;
    for (const TBusinessRuleBox& b : BusinessRuleBoxes()) {
        const QString name = QString::fromUtf8(b.page);
        // A new tab starts whenever the page name differs from the row before. Rows of one page
        // must therefore stand together in the table: the three of "Приключване" share one tab,
        // but a fourth placed further down would open a second tab of that name.
        if (!page || name != pageName) {
            // The stretch takes up the spare height of the finished page and keeps its boxes at
            // the top; the last page gets its own after the loop.
            if (pageLay) pageLay->addStretch();
            page = new QWidget(Pages);
            pageLay = new QVBoxLayout(page);
            pageLay->setContentsMargins(10, 10, 10, 10);
            pageLay->setSpacing(4);
            Pages->addTab(page, name);
            pageName = name;
        } else {
            pageLay->addSpacing(8);
        }
        const QString key = QString::fromLatin1(b.key);
        // A row without a flag becomes the number field. There is one eGraceDays for it, so the
        // table must hold exactly one such row: LoadValues uses the field without a check, and a
        // second row would replace the pointer.
        if (b.flag) {
            auto* box = new QCheckBox(QString::fromUtf8(b.caption), page);
            box->setObjectName(key);
            m_boxes.insert(key, box);
            pageLay->addWidget(box);
        } else {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QString::fromUtf8(b.caption), page));
            eGraceDays = new QLineEdit(page);
            eGraceDays->setObjectName(key);
            eGraceDays->setFixedWidth(40);
            eGraceDays->setAlignment(Qt::AlignRight);
            // Digits only: the value is a count of days.
            eGraceDays->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eGraceDays));
            row->addWidget(eGraceDays);
            row->addWidget(new QLabel(QString::fromUtf8(b.captionAfter), page));
            row->addStretch();
            pageLay->addLayout(row);
        }
        // A rule with an empty explanation gets no label, so no blank line is left under it.
        if (*b.explanation) pageLay->addWidget(explanation(b.explanation, page));
    }
    if (pageLay) pageLay->addStretch();

    // Must come after the loop, as it writes into the widgets made there.
    LoadValues();
    // as large as its largest page needs, never a fixed size that cuts the texts
    adjustSize();
    // Widens a narrow dialog only: 480 by 300 becomes 560 by 300, while a width of 700 stays.
    resize(size().expandedTo(QSize(560, 0)));
}

// Puts the stored values into the widgets, discarding unsaved changes, and returns to the first
// page. The flag in each row is a pointer to a member, so r.*b.flag reads the field belonging to
// that box.
void TfrmBusinessLogic::LoadValues()
{
    const TBusinessRules r = TBusinessRules::Read(*m_dm);
    for (const TBusinessRuleBox& b : BusinessRuleBoxes())
        if (b.flag) m_boxes.value(QString::fromLatin1(b.key))->setChecked(r.*b.flag);
    eGraceDays->setText(r.LIHVA4_DAYS_GRATIS);
    Pages->setCurrentIndex(0);
}

// Collects the widgets into a fresh set of rules and writes it whole. The write comes first: if it
// throws, the running program keeps its previous rule and timer state.
void TfrmBusinessLogic::SaveValues()
{
    TBusinessRules r;
    for (const TBusinessRuleBox& b : BusinessRuleBoxes())
        if (b.flag) r.*b.flag = m_boxes.value(QString::fromLatin1(b.key))->isChecked();
    r.LIHVA4_DAYS_GRATIS = eGraceDays->text().trimmed();
    r.Write(*m_dm);
    // windows already open (the contract window, the register) compute with it at once
    m_dm->Business.fixIncompDateCalc = r.FIX_INCOMP_DATE_CALC;
    if (r.CHECK_CLOCK)
        m_dm->ClockCheckTimer.start();
    else
        m_dm->ClockCheckTimer.stop();
}

// The dialog lives on the stack and is gone on return. Cancelling writes nothing, since only the
// save button leads to SaveValues.
bool TfrmBusinessLogic::Execute(Tdm* dm, QWidget* parent)
{
    TfrmBusinessLogic dlg(dm, parent);
    return dlg.exec() == QDialog::Accepted;
}
