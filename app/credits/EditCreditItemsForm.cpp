#include "EditCreditItemsForm.h"

#include "AppGlobals.h"
#include "data/DM.h"
#include "db/DataSet.h"
#include "ui/MessageForm.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kItemCounter = 108;
}

TfrmEditCreditItems::TfrmEditCreditItems(Tdm* dm, TDataSet* items, int creditId, QWidget* parent)
    : TfrmBaseDBEditForm(parent), m_dm(dm), m_creditId(creditId)
{
    setObjectName(QStringLiteral("frmEditCreditItems"));
    setWindowTitle(QStringLiteral("Сток") + QLatin1Char('a') + QStringLiteral(" по заем [добавяне]"));

    auto* v = new QVBoxLayout(Content());
    v->addWidget(new QLabel(QStringLiteral("Описание на стоките по заема")));
    mDescription = new QPlainTextEdit;
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setTabChangesFocus(true);
    mDescription->setMinimumHeight(110);
    v->addWidget(mDescription, 1);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Марка")), 0, 0);
    cbBrand = new QComboBox;
    cbBrand->setObjectName(QStringLiteral("cbBrand"));
    // The blank entry with null data means no brand. It must stay first, because ApplyTemplate()
    // falls back to index 0.
    cbBrand->addItem(QString(), QVariant());
    for (const auto& r : dm->SelectRows(QStringLiteral("select ID, NAME from BRANDS order by NAME")))
        cbBrand->addItem(r.value(1).toString(), r.value(0));
    cbBrand->setMinimumWidth(220);
    g->addWidget(cbBrand, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Оценка")), 1, 0);
    eItemPrice = new QLineEdit;
    eItemPrice->setObjectName(QStringLiteral("eItemPrice"));
    auto* val = new QDoubleValidator(0, 1e9, 2, eItemPrice);
    val->setNotation(QDoubleValidator::StandardNotation);
    val->setLocale(QLocale::c());
    eItemPrice->setValidator(val);
    eItemPrice->setFixedWidth(110);
    eItemPrice->setAlignment(Qt::AlignRight);
    g->addWidget(eItemPrice, 1, 1, Qt::AlignLeft);
    g->setColumnStretch(2, 1);
    v->addLayout(g);

    auto* gb = new QGroupBox(QStringLiteral(" Шаблони "));
    auto* h = new QHBoxLayout(gb);
    const char* const names[4] = {"Ценности", "Мобилни Телефони", "Аудио / Видео техника", "Други"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("btnTemplates%1").arg(i + 1));
        b->setText(QString::fromUtf8(names[i]));
        b->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(b);
        // Categories count from 1, so button 0 asks for category 1 and button 3 for category 4.
        const int category = i + 1;
        // The menu is refilled each time it opens, so it shows the templates stored at that
        // moment. Without clear() the entries would pile up with every opening.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, category] {
            menu->clear();
            const auto list = Templates(category);
            if (list.isEmpty()) menu->addAction(QStringLiteral("няма въведени"))->setEnabled(false);
            // The init capture copies the ID into the action, since the loop's binding is gone by
            // the time the user clicks.
            for (const auto& [id, name] : list)
                menu->addAction(name, this, [this, id = id] { ApplyTemplate(id); });
        });
        b->setMenu(menu);
        h->addWidget(b);
        btnTemplates[size_t(i)] = b;
    }
    h->addStretch(1);
    v->addWidget(gb);

    // The row must exist before its fields are set and the widgets are bound to it. A counter
    // value is taken only if the new row has no ID yet.
    items->append();
    if (items->field(QStringLiteral("ID")).isNull()) items->setField(QStringLiteral("ID"), dm->NextCounterValue(kItemCounter));
    items->setField(QStringLiteral("CREDIT_ID"), creditId);
    SetDataSet(items);
    BindField(mDescription, QStringLiteral("ITEM_DESCRIPTION"), QStringLiteral("Описание"));
    BindField(cbBrand, QStringLiteral("BRAND_ID"), QStringLiteral("Марка"));
    // Bound without a widget: the textEdited handler below is what writes ITEM_PRICE.
    BindField(nullptr, QStringLiteral("ITEM_PRICE"), QStringLiteral("Оценка"));
    // BRAND_D carries the brand's text beside BRAND_ID, and is kept in step only where the dataset
    // has that column.
    connect(cbBrand, &QComboBox::activated, this, [this] {
        if (DataSet()->hasField(QStringLiteral("BRAND_D"))) DataSet()->setField(QStringLiteral("BRAND_D"), cbBrand->currentText());
    });
    // A comma becomes a dot before parsing, so "12,50" is read as "12.50". Empty or unreadable
    // text stores null rather than 0, which Validate() then refuses.
    connect(eItemPrice, &QLineEdit::textEdited, this, [this](const QString& t) {
        double x = 0;
        QString s = t.trimmed();
        s.replace(u',', u'.');
        DataSet()->setField(QStringLiteral("ITEM_PRICE"), !s.isEmpty() && ParseNumber(s, &x) ? QVariant(x) : QVariant());
    });
    resize(560, 360);
}

QList<std::pair<int, QString>> TfrmEditCreditItems::Templates(int category) const
{
    QList<std::pair<int, QString>> out;
    for (const auto& r : m_dm->SelectRows(QStringLiteral("select ID, NAME from GOODS_TEMPLATES where ITEM_CATEGORY = :C order by NAME"),
                                          {{QStringLiteral("C"), category}}))
        out.append({r.value(0).toInt(), r.value(1).toString()});
    return out;
}

void TfrmEditCreditItems::ApplyTemplate(int templateId)
{
    const QVariantList r = m_dm->SelectValues(QStringLiteral("select ITEM_DESCRIPTION, BRAND_ID from GOODS_TEMPLATES where ID = :ID"),
                                              {{QStringLiteral("ID"), templateId}});
    // An ID with no matching template leaves the form as it was.
    if (r.isEmpty()) return;
    QString text = r.value(0).toString();
    // Only the first marker is removed; 5 is the length of "{pos}". For "Gold {pos} g" the marker
    // is at 5, so "Gold  g" is inserted and the cursor ends 5 characters after the start. Without
    // a marker it ends behind the text.
    const int marker = text.indexOf(QStringLiteral("{pos}"));
    if (marker >= 0) text.remove(marker, 5);
    // textCursor() returns a copy, so the new position shows only after setTextCursor().
    QTextCursor c = mDescription->textCursor();
    const int start = c.position();
    c.insertText(text);   // the binding writes the description into the row
    c.setPosition(start + (marker >= 0 ? marker : int(text.size())));
    mDescription->setTextCursor(c);
    mDescription->setFocus();
    const QVariant brand = r.value(1);
    // The brand is written to the row directly because setCurrentIndex() does not emit activated,
    // so the handler that fills BRAND_D would not run. A template without a brand clears the one
    // chosen before.
    DataSet()->setField(QStringLiteral("BRAND_ID"), brand.isNull() ? QVariant() : brand);
    if (DataSet()->hasField(QStringLiteral("BRAND_D")))
        DataSet()->setField(QStringLiteral("BRAND_D"), brand.isNull() ? QVariant() : QVariant(cbBrand->itemText(cbBrand->findData(brand))));
    // findData() gives -1 for a brand not in the list, and max() turns that into the blank entry.
    cbBrand->setCurrentIndex(brand.isNull() ? 0 : std::max(0, cbBrand->findData(brand)));
}

// A description of blanks alone is refused. For the valuation only null is refused, so an entered
// 0 passes.
bool TfrmEditCreditItems::Validate()
{
    if (mDescription->toPlainText().trimmed().isEmpty()) {
        mDescription->setFocus();
        ShowMessageBox(QStringLiteral("Моля, попълнете описание!"), mtWarning, mbOK);
        return false;
    }
    if (DataSet()->field(QStringLiteral("ITEM_PRICE")).isNull()) {
        eItemPrice->setFocus();
        ShowMessageBox(QStringLiteral("Моля, попълнете оценка!"), mtWarning, mbOK);
        return false;
    }
    DataSet()->setField(QStringLiteral("CREDIT_ID"), m_creditId);
    return true;
}
