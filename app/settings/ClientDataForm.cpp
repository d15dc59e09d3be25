#include "settings/ClientDataForm.h"

#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "data/ShopDetails.h"
#include "data/DM.h"
#include "XMLSettings.h"
#include "db/FbConnection.h"
#include "ui/MessageForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStorageInfo>
#include <QTabWidget>
#include <QVBoxLayout>

// One hook shared by all instances of the window. While it is set, chooseLogo takes the path from
// it and opens no file dialog.
std::function<QString()> TfrmClientData::LogoDialogHook;

namespace {

// The CSV row delimiter that the window shows as an empty field. LoadValues and ValuesToStore must
// both use it, or an untouched field would change the stored delimiter.
const QString kCrLf = QStringLiteral("\r\n");

// A stored list position: a whole number inside the list, else no choice
// (a value written by other means must not stop the window from opening).
int storedPosition(const QString& text, int count)
{
    // With three items " 2 " gives 2, while "3", "-1", "abc" and an empty text all give -1, which
    // a combo box takes as nothing selected.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 && n < count ? n : -1;
}

// The order of the items is part of the storage format, because the list position is what gets
// stored for most of these boxes. Inserting or moving an item changes the meaning of values
// already in the database, so new items belong at the end.
QComboBox* choice(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) cb->addItem(QString::fromUtf8(i));
    return cb;
}

// A width of 0 leaves the field free to grow with its form row; any other value fixes it. The
// object name and the hint are plain literals read as Latin-1 and UTF-8, so only the hint may hold
// Cyrillic text.
QLineEdit* edit(QWidget* parent, const char* name, const char* hint = "", int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (*hint) e->setToolTip(QString::fromUtf8(hint));
    if (width) e->setFixedWidth(width);
    return e;
}

// Wraps long explanations instead of widening the window, and changes the text colour on a copy of
// the label's own palette so that the other colours stay as they are.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x80));
    l->setPalette(p);
    return l;
}

// With a widget the layout is installed on it at once. With null it stays free, and the caller
// must add it to another layout, as buildExport does.
QFormLayout* form(QWidget* w)
{
    auto* f = new QFormLayout(w);
    f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}

// The layout has no parent yet; the form or grid it is added to takes it over, along with the
// widgets in it. The stretch at the end keeps the fields at the left instead of spreading them
// over the row.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* h = new QHBoxLayout;
    for (QWidget* w : widgets) h->addWidget(w);
    h->addStretch();
    return h;
}

// Relies on the item order "НЕ", "ДА". Position 1 gives "1", and every other position, no choice
// included, gives "0".
QString yesNo(const QComboBox* cb)
{
    return cb->currentIndex() == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

// Returns false when the text is not a number, so callers must look at the result before they use
// the output.
bool numberOf(const QString& text, double* out)
{
    return ParseNumber(text.trimmed(), out);
}

}  // namespace

TfrmClientData::TfrmClientData(Tdm* dm, QWidget* parent) : TfrmYesNo(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmClientData"));
    setWindowTitle(QStringLiteral("Настройки"));
    btnCancel->setText(QStringLiteral("Отказ"));
    disconnect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (StoreValues()) accept();
    });

    Pages = new QTabWidget(Content());
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setUsesScrollButtons(false);
    auto* lay = new QVBoxLayout(Content());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(Pages);
    Pages->addTab(tsGeneral = buildGeneral(), QStringLiteral("Общи"));
    Pages->addTab(tsFinance = buildFinance(), QStringLiteral("Финансови"));
    Pages->addTab(tsContract = buildContract(), QStringLiteral("Договор / Билет"));
    Pages->addTab(tsDocuments = buildDocuments(), QStringLiteral("Документи"));
    Pages->addTab(tsExport = buildExport(), QStringLiteral("Експорт и Обобщаване"));
    Pages->addTab(tsUpload = buildUpload(), QStringLiteral("Качване"));

    // every counter up to the highest key in use before anything is typed here
    m_dm->ResyncCounters();
    LoadValues();
    Pages->setCurrentWidget(tsGeneral);   // the shop's own data first
    adjustSize();
    resize(size().expandedTo(QSize(720, 0)));
}

// Appends an empty page behind those already present and leaves filling it to the caller.
// LoadValues and ValuesToStore work on named fields only, so whatever is put on such a page needs
// its own loading and storing.
QWidget* TfrmClientData::AddPage(const QString& title)
{
    auto* page = new QWidget(Pages);
    Pages->addTab(page, title);
    return page;
}

// The four firm fields come from the XML settings and are written back there, while the card-index
// defaults and the links below are database entries. Moving a field between the groups does not
// change where it is stored.
QWidget* TfrmClientData::buildGeneral()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* firm = new QGroupBox(QStringLiteral(" Фирма "), page);
    auto* ff = form(firm);
    eCompany = edit(firm, "eCompany", "Името на фирмата, както се печата в договора и билета");
    eCity = edit(firm, "eCity", "", 220);
    eAddress = edit(firm, "eAddress");
    eSite = edit(firm, "eSite", "Името на обекта (заложната къща)", 220);
    ff->addRow(QStringLiteral("Фирма"), eCompany);
    ff->addRow(QStringLiteral("Град"), row({eCity}));
    ff->addRow(QStringLiteral("Адрес"), eAddress);
    ff->addRow(QStringLiteral("Обект"), row({eSite}));
    v->addWidget(firm);
    auto* gb = new QGroupBox(QStringLiteral(" Картотека "), page);
    auto* f = form(gb);
    eCompanyCity = edit(gb, "eCompanyCity", "", 220);
    f->addRow(QStringLiteral("Град/село по подразбиране"), eCompanyCity);
    cbDefaultItemType = choice(gb, "cbDefaultItemType", {"Техника", "Автомобил", "Друго", "Друго 2", "Ценности", "Група Вещи"});
    f->addRow(QStringLiteral("Тип залог по подразбиране"), row({cbDefaultItemType}));
    v->addWidget(gb);
    // the addresses the documentation menu and the "Уроци" button open
    auto* links = new QGroupBox(QStringLiteral(" Връзки "), page);
    auto* fl = form(links);
    eVideoUrl = edit(links, "eVideoUrl", "Адрес на видео уроците (https://...)");
    eMakerUrl = edit(links, "eMakerUrl");
    eProductUrl = edit(links, "eProductUrl");
    eSocialUrl = edit(links, "eSocialUrl");
    fl->addRow(QStringLiteral("Видео уроци"), eVideoUrl);
    fl->addRow(QStringLiteral("Страница на производителя"), eMakerUrl);
    fl->addRow(QStringLiteral("Страница на продукта"), eProductUrl);
    fl->addRow(QStringLiteral("Социална мрежа"), eSocialUrl);
    v->addWidget(links);
    v->addStretch();
    return page;
}

// Makes one "amount or percent" choice and returns the pointers to its four widgets. The widgets
// belong to the group box, so the returned struct can be copied freely but is valid only as long
// as the page exists. The caller gives the object names afterwards, which is why the fields are
// created with empty ones.
TfrmClientData::MinimumPair TfrmClientData::minimumGroup(QWidget* parent, const QString& title, const QString& hint,
                                                          QVBoxLayout* into)
{
    MinimumPair p;
    auto* gb = new QGroupBox(title, parent);
    auto* g = new QGridLayout(gb);
    p.rbAmount = new QRadioButton(gb);
    p.rbPercent = new QRadioButton(gb);
    p.eAmount = edit(gb, "", "", 90);
    p.ePercent = edit(gb, "", "", 90);
    for (QLineEdit* e : {p.eAmount, p.ePercent}) {
        e->setAlignment(Qt::AlignRight);
        e->setToolTip(hint);
        // Accepts up to nine digits, then optionally a point with up to four decimals: "12.5"
        // fits, "12.34567" cannot be typed. An empty text and a lone point also match, so
        // CheckValues still has to parse the number.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}([.][0-9]{0,4})?")), e));
    }
    // The group is exclusive, so checking one button clears the other. The rest of the code
    // depends on this when it looks at just one of the two.
    auto* group = new QButtonGroup(gb);
    group->addButton(p.rbAmount);
    group->addButton(p.rbPercent);
    g->addWidget(p.rbAmount, 0, 0);
    g->addWidget(p.eAmount, 0, 1);
    g->addWidget(new QLabel(CurrencySymbol(), gb), 0, 2);
    g->addWidget(p.rbPercent, 0, 3);
    g->addWidget(p.ePercent, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("% от главницата"), gb), 0, 5);
    g->setColumnStretch(6, 1);
    g->setColumnMinimumWidth(3, 30);
    // Watching one button is enough, since choosing the percent also switches the amount off. The
    // pair is captured by value because the local variable is gone when the signal arrives.
    // Passing the button's present enabled state keeps a pair that is locked as a whole from being
    // opened by a mere change of choice.
    connect(p.rbAmount, &QRadioButton::toggled, this, [this, p] { enablePair(p, p.rbAmount->isEnabled()); });
    into->addWidget(gb);
    return p;
}

// Has two levels: without permission all four widgets are off; with it both buttons are on, but
// only the field beside the checked button can be edited. It reads the buttons, so they must be
// set before it is called.
void TfrmClientData::enablePair(const MinimumPair& p, bool allowed)
{
    p.rbAmount->setEnabled(allowed);
    p.rbPercent->setEnabled(allowed);
    p.eAmount->setEnabled(allowed && p.rbAmount->isChecked());
    p.ePercent->setEnabled(allowed && p.rbPercent->isChecked());
}

QWidget* TfrmClientData::buildFinance()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QGridLayout;
    eOwnAfterDays = edit(page, "eOwnAfterDays", "Срок след който стоката става собственост на кредитора. В брой дни!", 60);
    eOwnAfterDays->setAlignment(Qt::AlignRight);
    // a count of days: digits only
    eOwnAfterDays->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eOwnAfterDays));
    eVat = edit(page, "eVat", "", 60);
    eVat->setAlignment(Qt::AlignRight);
    // Lets digits and points through in any order while typing; whether the result is a number is
    // decided in CheckValues.
    eVat->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), eVat));
    cbPOrder = choice(page, "cbPOrder", {"НЕ", "ДА"});
    cbROrder = choice(page, "cbROrder", {"НЕ", "ДА"});
    top->addWidget(new QLabel(QStringLiteral("Става собств. след"), page), 0, 0, Qt::AlignRight);
    top->addLayout(row({eOwnAfterDays, new QLabel(QStringLiteral("дни"), page)}), 0, 1);
    top->addWidget(new QLabel(QStringLiteral("ДДС ставка"), page), 1, 0, Qt::AlignRight);
    top->addLayout(row({eVat, new QLabel(QStringLiteral("%"), page)}), 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Приходен ордер"), page), 0, 2, Qt::AlignRight);
    top->addWidget(cbPOrder, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Разходен ордер"), page), 1, 2, Qt::AlignRight);
    top->addWidget(cbROrder, 1, 3);
    // Position 1 must stay the euro. LoadValues and ValuesToStore translate between this position
    // and the currency codes, so here the position itself is not what is stored.
    cbCurrency = choice(page, "cbCurrency", {"лева (лв)", "евро (€)"});
    top->addWidget(new QLabel(QStringLiteral("Валута на сметките"), page), 2, 0, Qt::AlignRight);
    top->addWidget(cbCurrency, 2, 1);
    top->setColumnStretch(4, 1);
    v->addLayout(top);
    // The three pairs are kept as members because loading, checking and storing all go through
    // them.
    MinInterest = minimumGroup(page, QStringLiteral("Минимална лихва по договор"),
                               QStringLiteral("Минимална лихва в случай на  предсрочно връщане или малък залог."), v);
    MinFee = minimumGroup(page, QStringLiteral("Минимална такса по договор"),
                          QStringLiteral("Минимална такса в случай на  предсрочно връщане или малък залог."), v);
    MinManagement = minimumGroup(page, QStringLiteral("Минимална такса управление по договор"),
                                 QStringLiteral("Минимална такса в случай на  предсрочно връщане или малък залог."), v);
    // Rows follow the order of the pairs array below, and columns follow amount button, percent
    // button, amount field, percent field. A change in either order would give widgets the wrong
    // names without any error.
    const char* names[3][4] = {{"rbMinIntAmount", "rbMinIntPercent", "eMinIntAmount", "eMinIntPercent"},
                               {"rbMinFeeAmount", "rbMinFeePercent", "eMinFeeAmount", "eMinFeePercent"},
                               {"rbMinMgmAmount", "rbMinMgmPercent", "eMinMgmAmount", "eMinMgmPercent"}};
    const MinimumPair* pairs[3] = {&MinInterest, &MinFee, &MinManagement};
    for (int i = 0; i < 3; ++i) {
        pairs[i]->rbAmount->setObjectName(QString::fromLatin1(names[i][0]));
        pairs[i]->rbPercent->setObjectName(QString::fromLatin1(names[i][1]));
        pairs[i]->eAmount->setObjectName(QString::fromLatin1(names[i][2]));
        pairs[i]->ePercent->setObjectName(QString::fromLatin1(names[i][3]));
    }
    v->addWidget(note(QStringLiteral("Минимални лихви и такси могат да се задават според прагове и вид залог в номенклатура \"Лихви и такси\""),
                      page));
    v->addStretch();
    return page;
}

QWidget* TfrmClientData::buildContract()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    auto* gbDoc = new QGroupBox(QStringLiteral(" Печатен документ "), page);
    auto* fd = form(gbDoc);
    cbContractType = choice(gbDoc, "cbContractType", {"Стандартен", "Вариант 1"});
    // These two lists have no fallback when loading. If the database holds no position, nothing is
    // selected and CheckValues asks for a choice before the window can be saved.
    cbSheetType = choice(gbDoc, "cbSheetType", {"А4", "Две на А4", "А5"});
    cbNumCopies = choice(gbDoc, "cbNumCopies", {"1 копие", "2 копия"});
    fd->addRow(QStringLiteral("Формат на бланка"), row({cbContractType}));
    fd->addRow(QStringLiteral("Размер бланка"), row({cbSheetType}));
    fd->addRow(QStringLiteral("Брой копия"), row({cbNumCopies}));
    chkDeclaration = new QCheckBox(QStringLiteral("Декларация"), gbDoc);
    chkDeclaration->setObjectName(QStringLiteral("chkDeclaration"));
    auto* declNote = note(QStringLiteral("Клаузите в декларацията се създават в Системни -> Документи - Клаузи, като се избира Декларация от падащото меню"),
                          gbDoc);
    auto* declRow = new QHBoxLayout;
    declRow->addWidget(chkDeclaration);
    declRow->addWidget(declNote, 1);
    fd->addRow(QString(), declRow);
    eLogoFile = edit(gbDoc, "eLogoFile");
    auto* btnLogo = new QPushButton(QStringLiteral("..."), gbDoc);
    btnLogo->setObjectName(QStringLiteral("btnLogo"));
    btnLogo->setFixedWidth(30);
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then open
    // the file choice instead of confirming the window.
    btnLogo->setAutoDefault(false);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(eLogoFile, 1);
    logoRow->addWidget(btnLogo);
    fd->addRow(QStringLiteral("Лого в Зал. билет"), logoRow);
    fd->addRow(QString(), note(QStringLiteral("Размери на картинките при 300dpi  307*307px"), gbDoc));
    chkCurrentAddress = new QCheckBox(QStringLiteral("Настоящ адрес"), gbDoc);
    chkCurrentAddress->setObjectName(QStringLiteral("chkCurrentAddress"));
    fd->addRow(QString(), chkCurrentAddress);
    connect(btnLogo, &QPushButton::clicked, this, [this] { chooseLogo(); });
    // Fires when the field is left or Enter is pressed, but not when chooseLogo sets the text, so
    // a chosen file is checked only later.
    connect(eLogoFile, &QLineEdit::editingFinished, this, [this] { logoLeft(); });
    v->addWidget(gbDoc);

    auto* gbData = new QGroupBox(QStringLiteral(" Данни за договор "), page);
    auto* fc = form(gbData);
    eInfo1 = edit(gbData, "eInfo1", "Изписва се след името на фирмата в заглавието (пример: БУЛСТАТ 1234567890)");
    eInfo2 = edit(gbData, "eInfo2", "Изписва се след името на фирмата в договора (пример: БУЛСТАТ 1234567890)");
    eInfo3 = edit(gbData, "eInfo3", "Изписва се след името на обекта в договора (пример: телефон 1221314)");
    fc->addRow(QStringLiteral("Инфо Фирма Заглавие"), eInfo1);
    fc->addRow(QStringLiteral("Инфо Фирма Съдържание"), eInfo2);
    fc->addRow(QStringLiteral("Инфо Обект (телефон нa обект)"), eInfo3);
    v->addWidget(gbData);

    auto* gbTicket = new QGroupBox(QStringLiteral("Данни за Заложен Билет "), page);
    auto* ft = form(gbTicket);
    eSiteAddress = edit(gbTicket, "eSiteAddress");
    eSitePhone = edit(gbTicket, "eSitePhone", "", 160);
    cbNoNotice = choice(gbTicket, "cbNoNotice", {"НЕ", "ДА"});
    cbNoNotice->setToolTip(QStringLiteral("Добавя клауза за отказ от писмено уведомление при продажба в декларацията."));
    ft->addRow(QStringLiteral("Адрес на обект"), eSiteAddress);
    ft->addRow(QStringLiteral("Телефон на обект"), row({eSitePhone}));
    ft->addRow(QStringLiteral("Отказ от уведомление"), row({cbNoNotice}));
    v->addWidget(gbTicket);
    v->addStretch();
    return page;
}

QWidget* TfrmClientData::buildDocuments()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* gbOrders = new QGroupBox(QStringLiteral(" Ордери "), page);
    auto* fo = form(gbOrders);
    cbPOrderSheet = choice(gbOrders, "cbPOrderSheet", {"А4", "А5"});
    cbROrderSheet = choice(gbOrders, "cbROrderSheet", {"А4", "А5"});
    eRONumber = edit(gbOrders, "eRONumber", "", 100);
    ePONumber = edit(gbOrders, "ePONumber", "", 100);
    // Digits only, but empty is allowed; ValuesToStore turns a blank number into "1".
    for (QLineEdit* e : {eRONumber, ePONumber})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    fo->addRow(QStringLiteral("Формат на приходен ордер"), row({cbPOrderSheet}));
    fo->addRow(QStringLiteral("Формат на разходен ордер"), row({cbROrderSheet}));
    fo->addRow(QStringLiteral("Пореден № на разходен ордер"), row({eRONumber}));
    fo->addRow(QStringLiteral("Пореден № на приходен ордер"), row({ePONumber}));
    v->addWidget(gbOrders);

    auto* gbNote = new QGroupBox(QStringLiteral(" Стокова разписка "), page);
    auto* fn = form(gbNote);
    cbSaleNoteVat = choice(gbNote, "cbSaleNoteVat", {"НЕ", "ДА"});
    eSaleNoteNumber = edit(gbNote, "eSaleNoteNumber", "", 100);
    eSaleNoteNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), eSaleNoteNumber));
    fn->addRow(QStringLiteral("ДДС в стокова разписка"), row({cbSaleNoteVat}));
    fn->addRow(QStringLiteral("Пореден № на стокова разписка"), row({eSaleNoteNumber}));
    v->addWidget(gbNote);

    auto* gbInv = new QGroupBox(QStringLiteral(" Фактури "), page);
    auto* fi = form(gbInv);
    eBulstat = edit(gbInv, "eBulstat", "", 160);
    eVatNum = edit(gbInv, "eVatNum", "", 160);
    eManager = edit(gbInv, "eManager");
    fi->addRow(QStringLiteral("Идентификационен номер (ИН)"), row({eBulstat}));
    fi->addRow(QStringLiteral("ИН по ЗДДС"), row({eVatNum}));
    fi->addRow(QStringLiteral("Материално отговрно лице (МОЛ)"), eManager);
    v->addWidget(gbInv);
    v->addStretch();
    return page;
}

QWidget* TfrmClientData::buildExport()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* f = form(nullptr);
    eBranchCode = edit(page, "eBranchCode", "", 100);
    cbDrive = new QComboBox(page);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setMinimumWidth(260);
    eCentralMail = edit(page, "eCentralMail");
    f->addRow(QStringLiteral("Код на Обект"), row({eBranchCode}));
    f->addRow(QStringLiteral("Дисково устройство"), row({cbDrive}));
    f->addRow(QString(), note(QStringLiteral("USB / Floppy за функцията \"Експорт към дискета\""), page));
    f->addRow(QStringLiteral("e-m@il на централа"), eCentralMail);
    chkHeadOffice = new QCheckBox(QStringLiteral("Този обект е централа (внася данни от обекти)"), page);
    chkHeadOffice->setObjectName(QStringLiteral("chkHeadOffice"));
    chkHeadOffice->setToolTip(QStringLiteral("Показва \"Импорт на данни от обект\" и \"Обекти\"."));
    f->addRow(QString(), chkHeadOffice);
    v->addLayout(f);
    auto* gb = new QGroupBox(QStringLiteral(" CSV експорт "), page);
    auto* fc = form(gb);
    eCsvColumn = edit(gb, "eCsvColumn", "", 60);
    eCsvRow = edit(gb, "eCsvRow", "", 60);
    fc->addRow(QStringLiteral("Разделител колони"), row({eCsvColumn}));
    fc->addRow(QStringLiteral("Разделител ред"), row({eCsvRow, note(QStringLiteral("празно за нов ред"), gb)}));
    v->addWidget(gb);
    v->addStretch();
    return page;
}

QWidget* TfrmClientData::buildUpload()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* gb = new QGroupBox(QStringLiteral(" Изпращане на данни за посещения към сайт "), page);
    auto* f = form(gb);
    eUrl = edit(gb, "eUrl", "URL адрес за изпращане на POST заявка.");
    eUploadField = edit(gb, "eUploadField", "Име на поле за файла в POST заявката.", 220);
    eKeyField = edit(gb, "eKeyField", "Име на допълнително ключово поле.", 220);
    eKeyValue = edit(gb, "eKeyValue", "Данни за допълнително ключово поле.", 220);
    // the key is a password of the site: never shown, kept sealed on this workstation
    eKeyValue->setEchoMode(QLineEdit::Password);
    eContextField = edit(gb, "eContextField", "Име на поле за контекст/име на справка.", 220);
    f->addRow(QStringLiteral("URL Адрес:"), eUrl);
    f->addRow(QStringLiteral("Поле за файла:"), row({eUploadField}));
    f->addRow(QStringLiteral("Ключово поле:"), row({eKeyField}));
    f->addRow(QStringLiteral("Ключ:"), row({eKeyValue}));
    f->addRow(QStringLiteral("Поле за контекст:"), row({eContextField}));
    v->addWidget(gb);
    auto* help = new QPlainTextEdit(page);
    help->setObjectName(QStringLiteral("mInstructions"));
    help->setReadOnly(true);
    help->setPlainText(QStringLiteral(
        "Инструкция: изпращането се стартира от бутон на справката (\"Експорт и качване\"). Данните се изпращат като "
        "HTTP POST заявка към зададения адрес (само https://), като файл в полето за файла, във формата на XML "
        "експорта на справката. Ключовото поле, ключът и полето за контекст носят допълнителни данни, например "
        "парола за достъп или името на справката."));
    help->setMaximumHeight(90);
    v->addWidget(help);
    v->addStretch();
    return page;
}

// Each entry is a pair of mount folder and display text; a volume at /media/usb gives "/media/usb"
// and "/media/usb: Флопи/памет". The folder is the value that is stored, the text is only shown.
QList<QPair<QString, QString>> TfrmClientData::RemovableDrives()
{
    // Linux has no drive letters: removable media are the volumes mounted
    // under the media folders, offered by their mount folder.
    QList<QPair<QString, QString>> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        const QString root = s.rootPath();
        // Volumes that are listed but cannot be used now, such as a drive without a medium, are
        // left out.
        if (!s.isValid() || !s.isReady()) continue;
        // The closing slash in each prefix means that only folders below these places count; a
        // volume mounted at /mnt itself is not offered.
        if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"))
            || root.startsWith(QLatin1String("/mnt/")))
            out.append({root, root + QStringLiteral(": Флопи/памет")});
    }
    return out;
}

void TfrmClientData::LoadValues()
{
    auto cfg = [this](const char* key, const QString& def = QString()) { return m_dm->ReadConfig(QLatin1String(key), def); };
    auto setPos = [](QComboBox* cb, const QString& stored) { cb->setCurrentIndex(storedPosition(stored, cb->count())); };
    auto setYesNo = [](QComboBox* cb, const QString& stored) { cb->setCurrentIndex(stored == QLatin1String("1") ? 1 : 0); };

    eCompany->setText(cfg(ShopDetails::kCompany));
    eCity->setText(cfg(ShopDetails::kCity));
    eAddress->setText(cfg(ShopDetails::kAddress));
    eSite->setText(cfg(ShopDetails::kSite));
    eCompanyCity->setText(cfg("COMPANY_CITY"));
    eVideoUrl->setText(cfg("VIDEO_LESSONS_URL"));
    eMakerUrl->setText(cfg("MAKER_URL"));
    eProductUrl->setText(cfg("PRODUCT_URL"));
    eSocialUrl->setText(cfg("SOCIAL_URL"));
    const int itemType = storedPosition(cfg("DEFAULT_ITEM_TYPE"), cbDefaultItemType->count());
    cbDefaultItemType->setCurrentIndex(itemType < 0 ? 2 : itemType);

    eOwnAfterDays->setText(cfg("OWN_AFTER_DAYS"));
    const QString vat = cfg("VAT");
    eVat->setText(vat.isEmpty() ? QStringLiteral("0") : vat);
    setYesNo(cbPOrder, cfg("PORDER"));
    setYesNo(cbROrder, cfg("RORDER"));
    cbCurrency->setCurrentIndex(ShopCurrency() == CURRENCY_EURO ? 1 : 0);
    {
        // money already kept in one currency is converted, not relabelled
        const bool hasMoney = ShopHasOwnMoney(*m_dm);
        cbCurrency->setEnabled(!hasMoney);
        cbCurrency->setToolTip(hasMoney ? QStringLiteral("Обект с данни преминава от лева в евро с \"Преминаване към евро\".")
                                        : QStringLiteral("Валутата, в която обектът води сметките и документите си."));
    }
    struct { MinimumPair* p; const char *amount, *percent, *type; } mins[] = {
        {&MinInterest, "MIN_INTRS_CONTRACT", "MIN_INTRS_PERCENT", "MIN_INTRS_TYPE"},
        {&MinFee, "MIN_INTRS2_CONTRACT", "MIN_INTRS2_PERCENT", "MIN_INTRS2_TYPE"},
        {&MinManagement, "MIN_INTRS3_CONTRACT", "MIN_INTRS3_PERCENT", "MIN_INTRS3_TYPE"},
    };
    for (auto& m : mins) {
        m.p->eAmount->setText(cfg(m.amount));
        m.p->ePercent->setText(cfg(m.percent));
        const bool percent = cfg(m.type) == QLatin1String("2");
        m.p->rbPercent->setChecked(percent);
        m.p->rbAmount->setChecked(!percent);
    }
    m_useInterest3 = cfg("USE_INTEREST3") == QLatin1String("1");
    enablePair(MinInterest, true);
    enablePair(MinFee, true);
    enablePair(MinManagement, m_useInterest3);

    const QString contractType = cfg("CONTRACT_TYPE");
    cbContractType->setCurrentIndex(contractType.isEmpty() ? 0 : storedPosition(contractType, cbContractType->count()));
    setPos(cbSheetType, cfg("SHEET_TYPE"));
    setPos(cbNumCopies, cfg("NUMCOPIES"));
    chkDeclaration->setChecked(cfg("USE_DEKLARACIA") == QLatin1String("1"));
    eLogoFile->setText(cfg("LOGO_FILE"));
    chkCurrentAddress->setChecked(cfg("SHOW_CURRENT_ADDRESS") == QLatin1String("1"));
    eInfo1->setText(cfg("COMPANY_INFO1"));
    eInfo2->setText(cfg("COMPANY_INFO2"));
    eInfo3->setText(cfg("COMPANY_INFO3"));
    eSiteAddress->setText(cfg("ADRES_OBEKT"));
    eSitePhone->setText(cfg("SITE_PHONE"));
    setYesNo(cbNoNotice, cfg("BEZ_UVEDOMLENIE"));

    setPos(cbPOrderSheet, cfg("PORDER_SHEET_TYPE"));
    setPos(cbROrderSheet, cfg("RORDER_SHEET_TYPE"));
    eRONumber->setText(cfg("RO_NUMBER"));
    ePONumber->setText(cfg("PO_NUMBER"));
    setYesNo(cbSaleNoteVat, cfg("BELEJKA_VAT"));
    const QString bel = cfg("BEL_NUMBER");
    eSaleNoteNumber->setText(bel.isEmpty() ? QStringLiteral("0") : bel);
    eBulstat->setText(cfg("BULSTAT"));
    eVatNum->setText(cfg("VATNUM"));
    eManager->setText(cfg("MANAGER"));

    eBranchCode->setText(cfg("OBEKT_ID"));
    chkHeadOffice->setChecked(ShopDetails::IsHeadOffice(*m_dm));
    cbDrive->clear();
    for (const auto& [path, text] : RemovableDrives()) cbDrive->addItem(text, path);
    const QString drive = cfg("BackupFloppyDrive").trimmed();
    // an empty stored drive is no choice, not the first drive of the list
    cbDrive->setCurrentIndex(drive.isEmpty() ? -1 : cbDrive->findData(drive));
    eCentralMail->setText(cfg("CENTRALA_MAIL_ADRES"));
    eCsvColumn->setText(cfg("CSV_COLUMN_DELIMITER", QStringLiteral(";")));
    const QString rowDelim = cfg("CSV_ROW_DELIMITER");
    eCsvRow->setText(rowDelim == kCrLf ? QString() : rowDelim);

    eUrl->setText(cfg("webrep_post_action"));
    eUploadField->setText(cfg("webrep_post_field"));
    eKeyField->setText(cfg("webrep_post_keyfield"));
    QString key = m_dm->Settings() ? m_dm->Settings()->ReadString(QStringLiteral("webrep_post_keyvalue"), QString()) : QString();
    if (key.isEmpty()) key = cfg("webrep_post_keyvalue");   // kept in the database by an older version
    eKeyValue->setText(key);
    m_loadedKey = key;
    eContextField->setText(cfg("webrep_post_context"));
}

// Always returns false, so a check can report and leave in one statement. The page is brought
// forward before the message so that the user sees what it refers to, and the focus is set after
// the box has closed, when it can stay in the field.
bool TfrmClientData::fail(const QString& text, QWidget* page, QWidget* focus)
{
    Pages->setCurrentWidget(page);
    ShowMessageBox(text, mtError, mbOK);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfrmClientData::CheckValues()
{
    // Every missing or wrong value is listed at once; the page and the box of
    // the first one come to the front.
    QStringList problems;
    QWidget *firstPage = nullptr, *firstFocus = nullptr;
    auto problem = [&](const QString& text, QWidget* page, QWidget* focus) {
        problems << text;
        if (!firstPage) {
            firstPage = page;
            firstFocus = focus;
        }
    };
    if (eOwnAfterDays->text().trimmed().isEmpty())
        problem(QStringLiteral("Полето \"Става собств. след\" трябва да бъде попълнено !"), tsFinance, eOwnAfterDays);
    const QString cur = CurrencySymbol().toUpper();
    struct { const MinimumPair* p; const char* what; bool used; } mins[] = {
        {&MinInterest, "минимална лихва по договор", true},
        {&MinFee, "минимална такса по договор", true},
        {&MinManagement, "минимална такса управление по договор", m_useInterest3},
    };
    for (const auto& m : mins) {
        if (!m.used) continue;
        double v = 0;
        const QString what = QString::fromUtf8(m.what);
        if (m.p->rbAmount->isChecked() && !(numberOf(m.p->eAmount->text(), &v) && v >= 0))
            problem(QStringLiteral("Полето \"%1 %2\" трябва да бъде попълнено !").arg(what, cur), tsFinance, m.p->eAmount);
        if (m.p->rbPercent->isChecked() && !(numberOf(m.p->ePercent->text(), &v) && v >= 0))
            problem(QStringLiteral("Полето \"%1 %\" трябва да бъде попълнено !").arg(what), tsFinance, m.p->ePercent);
    }
    if (cbSheetType->currentIndex() < 0)
        problem(QStringLiteral("Моля, изберете формат на бланка за документ за залог!"), tsContract, cbSheetType);
    if (cbNumCopies->currentIndex() < 0)
        problem(QStringLiteral("Моля, изберете брой копия на документ за залог!"), tsContract, cbNumCopies);
    if (cbContractType->currentIndex() < 0)
        problem(QStringLiteral("Моля, изберете тип документ за залог!"), tsContract, cbContractType);
    if (eBulstat->text().trimmed().isEmpty())
        problem(QStringLiteral("Полето \"ЕИК по Булстат\" трябва да има стойност !"), tsDocuments, eBulstat);
    if (cbPOrderSheet->currentIndex() < 0)
        problem(QStringLiteral("Моля, изберете тип бланка за приходен ордер!"), tsDocuments, cbPOrderSheet);
    if (cbROrderSheet->currentIndex() < 0)
        problem(QStringLiteral("Моля, изберете тип бланка за разходен ордер!"), tsDocuments, cbROrderSheet);
    double vat = 0;
    if (!(numberOf(eVat->text(), &vat) && vat >= 0))
        problem(QStringLiteral("Полето \"ДДС\" съдържа невалидна стойност !"), tsFinance, eVat);
    // a logo typed and never left is checked here as well
    const QString logo = eLogoFile->text().trimmed();
    if (!logo.isEmpty() && !QFileInfo(logo).isFile())
        problem(QStringLiteral("Въведеният файл не съществува!\r\nЗа да сте сигурни, че въвеждате правилно използвайте бутона (...)"),
                tsContract, eLogoFile);
    // the import finds a branch by its code as text: a number as the head office types it
    if (!eBranchCode->text().trimmed().isEmpty())
        if (const QString why = ShopDetails::BranchCodeProblem(eBranchCode->text()); !why.isEmpty())
            problem(QStringLiteral("Полето \"Код на Обект\": ") + why, tsExport, eBranchCode);
    if (problems.isEmpty()) return true;
    const QString text = problems.size() == 1
                             ? problems.first()
                             : QStringLiteral("Настройките не са записани. Попълнете или поправете:\n\n• ")
                                   + problems.join(QStringLiteral("\n• "));
    return fail(text, firstPage, firstFocus);
}

QList<QPair<QString, QString>> TfrmClientData::ValuesToStore() const
{
    QList<QPair<QString, QString>> out;
    auto put = [&out](const char* key, const QString& value) { out.append({QString::fromLatin1(key), value}); };
    auto pos = [](const QComboBox* cb) { return QString::number(cb->currentIndex()); };
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    auto orOne = [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("1") : t; };

    put("OWN_AFTER_DAYS", eOwnAfterDays->text());
    struct { const MinimumPair* p; const char *amount, *percent, *type; bool used; } mins[] = {
        {&MinInterest, "MIN_INTRS_CONTRACT", "MIN_INTRS_PERCENT", "MIN_INTRS_TYPE", true},
        {&MinFee, "MIN_INTRS2_CONTRACT", "MIN_INTRS2_PERCENT", "MIN_INTRS2_TYPE", true},
        {&MinManagement, "MIN_INTRS3_CONTRACT", "MIN_INTRS3_PERCENT", "MIN_INTRS3_TYPE", m_useInterest3},
    };
    for (const auto& m : mins) {
        if (!m.used) {
            // without the management fee its minimum is an amount of whatever is stored
            put(m.type, QStringLiteral("1"));
            put(m.percent, QStringLiteral("0"));
            continue;
        }
        put(m.amount, m.p->eAmount->text().trimmed());
        put(m.percent, m.p->ePercent->text().trimmed());
        put(m.type, m.p->rbPercent->isChecked() ? QStringLiteral("2") : QStringLiteral("1"));
    }
    put("COMPANY_INFO1", eInfo1->text());
    put("COMPANY_INFO2", eInfo2->text());
    put("COMPANY_INFO3", eInfo3->text());
    put("ADRES_OBEKT", eSiteAddress->text());
    put("COMPANY_CITY", eCompanyCity->text());
    put("BackupFloppyDrive", cbDrive->currentIndex() < 0 ? QString() : cbDrive->currentData().toString());
    put("CENTRALA_MAIL_ADRES", eCentralMail->text());
    put("OBEKT_ID", eBranchCode->text().trimmed());
    put(ShopDetails::kHeadOfficeKey, flag(chkHeadOffice->isChecked()));
    put(ShopDetails::kCompany, eCompany->text().trimmed());
    put(ShopDetails::kCity, eCity->text().trimmed());
    put(ShopDetails::kAddress, eAddress->text().trimmed());
    put(ShopDetails::kSite, eSite->text().trimmed());
    put("SHEET_TYPE", pos(cbSheetType));
    put("NUMCOPIES", pos(cbNumCopies));
    put("CONTRACT_TYPE", pos(cbContractType));
    put("USE_DEKLARACIA", flag(chkDeclaration->isChecked()));
    put("BEZ_UVEDOMLENIE", yesNo(cbNoNotice));
    put("PORDER", yesNo(cbPOrder));
    put("RORDER", yesNo(cbROrder));
    put("BULSTAT", eBulstat->text());
    put("VATNUM", eVatNum->text());
    put("PORDER_SHEET_TYPE", pos(cbPOrderSheet));
    put("RORDER_SHEET_TYPE", pos(cbROrderSheet));
    put("RO_NUMBER", orOne(eRONumber->text()));
    put("PO_NUMBER", orOne(ePONumber->text()));
    if (!eManager->text().trimmed().isEmpty()) put("MANAGER", eManager->text());
    if (!eSitePhone->text().trimmed().isEmpty()) put("SITE_PHONE", eSitePhone->text());
    put("BELEJKA_VAT", yesNo(cbSaleNoteVat));
    put("VAT", eVat->text());
    put("BEL_NUMBER", orOne(eSaleNoteNumber->text()));
    put("SHOW_CURRENT_ADDRESS", flag(chkCurrentAddress->isChecked()));
    put("webrep_post_action", eUrl->text());
    put("webrep_post_field", eUploadField->text());
    put("webrep_post_keyfield", eKeyField->text());
    // The key itself lives sealed in this workstation's settings. The copy an
    // older version left in the database is another workstation's key until
    // that one types it again: it is not touched here.
    put("webrep_post_context", eContextField->text());
    put("LOGO_FILE", eLogoFile->text().trimmed());
    put("CSV_COLUMN_DELIMITER", eCsvColumn->text().trimmed());
    const QString rowDelim = eCsvRow->text().trimmed();
    put("CSV_ROW_DELIMITER", rowDelim.isEmpty() ? kCrLf : rowDelim);
    put("DEFAULT_ITEM_TYPE", pos(cbDefaultItemType));
    put("VIDEO_LESSONS_URL", eVideoUrl->text().trimmed());
    put("MAKER_URL", eMakerUrl->text().trimmed());
    put("PRODUCT_URL", eProductUrl->text().trimmed());
    put("SOCIAL_URL", eSocialUrl->text().trimmed());
    if (cbCurrency->isEnabled()) {
        const int code = cbCurrency->currentIndex() == 1 ? CURRENCY_EURO : CURRENCY_LEVA;
        put(kShopCurrencyKey, QString::number(code));
        put(kEuroConversionDateKey, code == CURRENCY_EURO ? FormatDate(QDate::currentDate()) : QString());
    }
    return out;
}

bool TfrmClientData::StoreValues()
{
    if (!CheckValues()) return false;
    const auto values = ValuesToStore();
    try {
        TUnitOfWork unit(m_dm->IBTransaction);
        for (const auto& [key, value] : values) m_dm->WriteConfig(key, value);
        unit.commit();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    m_dm->ReloadBusinessSettings();   // the currency too
    if (TXMLSettings* st = m_dm->Settings()) {
        // a key shown as it came from the database stays only there
        if (eKeyValue->text() != m_loadedKey || !st->ReadString(QStringLiteral("webrep_post_keyvalue"), QString()).isEmpty())
            st->WriteString(QStringLiteral("webrep_post_keyvalue"), eKeyValue->text());
        st->Save();
    }
    // the minimums of new contracts follow at once, as the start-up would read them
    TMinInterestSettings& s = m_dm->Business.minInterest;
    double v = 0;
    auto apply = [&v](const MinimumPair& p, int* type, double* amount, double* percent) {
        if (p.rbPercent->isChecked()) {
            *type = 2;
            *percent = numberOf(p.ePercent->text(), &v) ? v : 0;
        } else {
            *type = 1;
            *amount = numberOf(p.eAmount->text(), &v) ? v : 0;
        }
    };
    apply(MinInterest, &s.MIN_INTRS_TYPE, &s.MIN_INTRS_CONTRACT, &s.MIN_INTRS_PERCENT);
    apply(MinFee, &s.MIN_INTRS2_TYPE, &s.MIN_INTRS2_CONTRACT, &s.MIN_INTRS2_PERCENT);
    if (m_useInterest3) {
        apply(MinManagement, &s.MIN_INTRS3_TYPE, &s.MIN_INTRS3_CONTRACT, &s.MIN_INTRS3_PERCENT);
    } else {
        s.MIN_INTRS3_TYPE = 1;
        s.MIN_INTRS3_PERCENT = 0;
    }
    return true;
}

// Gives early notice when the field is left with a wrong path. CheckValues repeats the test on OK.
void TfrmClientData::logoLeft()
{
    const QString text = eLogoFile->text();
    if (text.trimmed().isEmpty() || QFileInfo(text.trimmed()).isFile()) return;
    // Cleared before the message is shown: if the box takes the focus and the field reports again
    // that editing has finished, the text is already empty and the second call returns at once.
    eLogoFile->clear();
    ShowMessageBox(QStringLiteral("Въведеният файл не съществува!\r\nЗа да сте сигурни, че въвеждате правилно използвайте бутона (...)"),
                   mtInformation, mbOK);
    eLogoFile->setFocus(Qt::OtherFocusReason);
}

// Fills the field from a file choice that starts in the program folder, or in the current folder
// when that one is not known.
void TfrmClientData::chooseLogo()
{
    QString file;
    if (LogoDialogHook) {
        file = LogoDialogHook();
    } else {
        const QString filters = QStringLiteral("Картинка (.jpg,.png,.bmp) (*.jpg *.jpeg *.png *.bmp)");
        QString selected = filters;
        file = QFileDialog::getOpenFileName(this, QStringLiteral("Лого"), m_dm->AppFolder.isEmpty() ? QDir::currentPath() : m_dm->AppFolder,
                                            filters, &selected);
    }
    // An empty result means the choice was cancelled, and the path already in the field is kept.
    if (!file.isEmpty()) eLogoFile->setText(QDir::toNativeSeparators(file));
}

// Runs the window modally and returns true after a successful save, because OK reaches accept only
// through StoreValues. On cancel nothing from the fields has been written.
bool TfrmClientData::Execute(Tdm* dm, QWidget* parent)
{
    TfrmClientData dlg(dm, parent);
    return dlg.exec() == QDialog::Accepted;
}
