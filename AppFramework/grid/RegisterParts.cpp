#include "RegisterParts.h"
#include "BaseDM.h"
#include "BaseGridForm.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

namespace RegisterParts {

std::pair<QDate, QDate> WeekOf(const QDate& day)
{
    const QDate monday = day.addDays(1 - day.dayOfWeek());   // Qt: Monday 1 .. Sunday 7
    return {monday, monday.addDays(6)};
}

std::pair<QDate, QDate> MonthOf(const QDate& day)
{
    const QDate first(day.year(), day.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

void AddPeriodTab(TFilterBuilder& f, const TPeriodTab& tab, const QString& dateExpr, const QDate& from, const QDate& to,
                  const QString& periodText)
{
    const QString pFrom = QLatin1String(tab.param) + QStringLiteral("_FROM"), pTo = QLatin1String(tab.param) + QStringLiteral("_TO");
    QString cond = QStringLiteral("%1 >= :%2 and %1 <= :%3").arg(dateExpr, pFrom, pTo);
    if (*tab.condition) cond = QLatin1String(tab.condition) + QStringLiteral(" and ") + cond;
    f.Add(cond, {{pFrom, from}, {pTo, to}}, QString::fromUtf8(tab.description) + periodText);
}

QTabBar* MakeTabs(QWidget* parent, const QString& name, const QStringList& captions, bool below, bool expanding)
{
    auto* t = new QTabBar(parent);
    t->setObjectName(name);
    if (below) t->setShape(QTabBar::RoundedSouth);
    t->setDrawBase(false);
    t->setExpanding(expanding);
    for (const QString& c : captions) t->addTab(c);
    return t;
}

QWidget* MakeLegend(QWidget* parent, const TLegend& legend)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlLegend"));
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    if (!legend.title.isEmpty()) h->addWidget(new QLabel(legend.title, panel));
    for (const TLegendEntry& e : legend.entries) {
        auto* sq = new QLabel(panel);
        sq->setFixedSize(legend.square, legend.square);
        sq->setStyleSheet(QStringLiteral("background:%1; border:1px solid #808080;").arg(e.color.name()));
        h->addWidget(sq);
        if (legend.texts) {
            h->addWidget(new QLabel(QString::fromUtf8(e.text), panel));
            h->addSpacing(6);
        } else {
            sq->setToolTip(QString::fromUtf8(e.text));
        }
    }
    return panel;
}

TSumsPanel MakeSums(QWidget* parent, const QString& name, const QList<TSumLine>& lines, int leftMargin)
{
    TSumsPanel r;
    r.panel = new QWidget(parent);
    r.panel->setObjectName(name);
    auto* g = new QGridLayout(r.panel);
    g->setContentsMargins(leftMargin, 0, 0, 0);
    g->setVerticalSpacing(0);
    for (int i = 0; i < lines.size(); ++i) {
        auto* caption = new QLabel(lines[i].caption, r.panel);
        if (!lines[i].captionName.isEmpty()) caption->setObjectName(lines[i].captionName);
        auto* value = new QLabel(r.panel);
        value->setObjectName(lines[i].valueName);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        g->addWidget(caption, i, 0);
        g->addWidget(value, i, 1);
        r.captions << caption;
        r.values << value;
    }
    return r;
}

TExportMenu MakeExportMenu(TfrmBaseGridForm* form, const QString& actionPrefix, int exportRight, int uploadRight)
{
    TExportMenu m;
    m.csv = new QAction(QStringLiteral("Експорт (.csv)"), form);
    m.xml = new QAction(QStringLiteral("Експорт (.xml)"), form);
    m.upload = new QAction(QStringLiteral("Експорт и качване"), form);
    m.csv->setObjectName(QStringLiteral("actn%1ExportCSV").arg(actionPrefix));
    m.xml->setObjectName(QStringLiteral("actn%1ExportXML").arg(actionPrefix));
    m.upload->setObjectName(QStringLiteral("actn%1ExportUpload").arg(actionPrefix));
    // the rights are asked at the moment of the export, not when the window opens
    const auto guarded = [form](QAction* a, int right, QAction* target) {
        QObject::connect(a, &QAction::triggered, form, [form, right, target] {
            if (form->DM->CheckRight(right, false)) target->trigger();
        });
    };
    guarded(m.csv, exportRight, form->actnExportCSV);
    guarded(m.xml, exportRight, form->actnExportXML);
    guarded(m.upload, uploadRight, form->actnExportXMLUpload);
    m.button = new QToolButton(form->ToolbarPanel);
    m.button->setObjectName(QStringLiteral("btnExport"));
    m.button->setText(QStringLiteral("Експорт"));
    m.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m.button->setIcon(form->style()->standardIcon(QStyle::SP_DialogSaveButton));
    m.button->setPopupMode(QToolButton::InstantPopup);
    m.button->setAutoRaise(true);
    m.button->setFixedHeight(25);
    auto* menu = new QMenu(m.button);
    menu->addAction(m.csv);
    menu->addAction(m.xml);
    menu->addAction(m.upload);
    m.button->setMenu(menu);
    m.button->hide();
    return m;
}

}   // namespace RegisterParts
