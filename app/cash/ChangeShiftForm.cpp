#include "cash/ChangeShiftForm.h"

#include "AppGlobals.h"
#include "BusinessUtils.h"
#include "data/DM.h"
#include "data/CashBook.h"
#include "db/DataSet.h"
#include "ui/CalcButton.h"
#include "ui/MessageForm.h"

#include <cmath>

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>

std::function<int(TfrmChangeShift&)> TfrmChangeShift::ExecHook;

namespace {
// Fills the box from the shared workers dataset, which is opened on first use and left open. The
// name is the item's text and the ID its data, so two workers with the same name remain distinct
// choices.
QComboBox* workerBox(Tdm* dm, QWidget* parent, const QString& name)
{
    auto* cb = new QComboBox(parent);
    cb->setObjectName(name);
    cb->setMinimumWidth(220);
    TDataSet* w = dm->qWorkers;
    if (!w->isOpen()) w->open();
    const int id = w->fieldIndex(QStringLiteral("ID"));
    const int nm = w->fieldIndex(QStringLiteral("NAME"));
    for (int r = 0; r < w->recordCount(); ++r) cb->addItem(w->value(r, nm).toString(), w->value(r, id));
    return cb;
}
} // namespace

TfrmChangeShift::TfrmChangeShift(Tdm* dm, TDataSet* ds, int identifiedWorker, QWidget* parent)
    : TfrmBaseDBEditForm(parent), m_dm(dm), m_identified(identifiedWorker > 0)
{
    setObjectName(QStringLiteral("frmChangeShift"));
    setWindowTitle(QStringLiteral("Смяна на оператор"));
    CenterOnScreen = true;
    auto* form = new QFormLayout(Content());
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto shown = [this](const QString& name) {
        auto* e = new QLineEdit(Content());
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    eShiftTime = shown(QStringLiteral("eShiftTime"));
    form->addRow(QStringLiteral("Дата / Час"), eShiftTime);
    cbWorkerEnding = workerBox(dm, Content(), QStringLiteral("cbWorkerEnding"));
    cbWorkerEnding->setEnabled(false);
    form->addRow(QStringLiteral("Предал"), cbWorkerEnding);
    eExpected = shown(QStringLiteral("eExpected"));
    eExpected->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Отчетна  Сума"), eExpected);
    eActual = new QLineEdit(Content());
    eActual->setObjectName(QStringLiteral("eActual"));
    eActual->setAlignment(Qt::AlignRight);
    eActual->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}([.,][0-9]{0,2})?")), eActual));
    // the counted cash is often a sum of bundles: the calculator beside the box
    btnActualCalc = new TCalcButton(eActual, Content());
    auto* actualRow = new QHBoxLayout;
    actualRow->setContentsMargins(0, 0, 0, 0);
    actualRow->addWidget(eActual, 1);
    actualRow->addWidget(btnActualCalc);
    form->addRow(QStringLiteral("Налична Сума"), actualRow);
    cbWorkerBegining = workerBox(dm, Content(), QStringLiteral("cbWorkerBegining"));
    form->addRow(QStringLiteral("Приел"), cbWorkerBegining);
    ePass = new QLineEdit(Content());
    ePass->setObjectName(QStringLiteral("ePass"));
    ePass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Парола приел"), ePass);
    eRemarks = new QLineEdit(Content());
    eRemarks->setObjectName(QStringLiteral("eRemarks"));
    eRemarks->setMaxLength(400);
    form->addRow(QStringLiteral("Бележки"), eRemarks);
    if (m_identified) {
        cbWorkerBegining->setEnabled(false);
        ePass->setEnabled(false);
        ePass->setPlaceholderText(QStringLiteral("идентифициран"));
    }

    SetDataSet(ds);
    BindField(cbWorkerEnding, QStringLiteral("WORKER_ENDING"), QStringLiteral("Предал"));
    BindField(nullptr, QStringLiteral("ACTUAL_CASH"), QStringLiteral("Налична Сума"));
    BindField(cbWorkerBegining, QStringLiteral("WORKER_BEGINING"), QStringLiteral("Приел"));
    BindField(eRemarks, QStringLiteral("REMARKS"), QStringLiteral("Бележки"));
    connect(eActual, &QLineEdit::textEdited, this, [this](const QString& text) {
        TDataSet* d = DataSet();
        if (!d || !d->isOpen()) return;
        double v = 0;
        d->setField(QStringLiteral("ACTUAL_CASH"), CashBook::ParseAmount(text, &v, true) ? QVariant(v) : QVariant());
    });
    resize(380, 260);
}

void TfrmChangeShift::showEvent(QShowEvent* e)
{
    TDataSet* ds = DataSet();
    // A spontaneous show event comes from the window system, for example on restoring a minimised
    // window. Refilling then would replace what the operator has typed.
    if (!e->spontaneous() && ds && ds->isOpen()) {
        eShiftTime->setText(ds->field(QStringLiteral("SHIFT_TIME")).toDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm")));
        eExpected->setText(FormatMoney(ds->field(QStringLiteral("EXPECTED_CASH")).toDouble()));
        const QVariant actual = ds->field(QStringLiteral("ACTUAL_CASH"));
        eActual->setText(actual.isNull() ? QString() : FormatMoney(actual.toDouble()));
    }
    TfrmBaseDBEditForm::showEvent(e);
    // Done after the base handler so that this focus is the last one set. The prefilled amount is
    // selected, so the first key typed replaces it.
    if (!e->spontaneous()) {
        eActual->setFocus();
        eActual->selectAll();
    }
}

bool TfrmChangeShift::Validate()
{
    TDataSet* ds = DataSet();
    if (!eActual->text().trimmed().isEmpty() && ds->field(QStringLiteral("ACTUAL_CASH")).isNull()) {
        eActual->setFocus();
        ShowMessageBox(QStringLiteral("Полето \"Налична Сума\" съдържа невалидна стойност!"), mtError, mbOK);
        return false;
    }
    if (!RequireField(QStringLiteral("ACTUAL_CASH"), QString(), eActual)
        || !RequireField(QStringLiteral("WORKER_BEGINING"), QString(), cbWorkerBegining))
        return false;
    if (!m_identified) {
        if (!m_dm->WorkerPasswordMatches(ds->field(QStringLiteral("WORKER_BEGINING")).toInt(), ePass->text())) {
            ePass->selectAll();
            ePass->setFocus();
            ShowMessageBox(QStringLiteral("Грешна парола!"), mtWarning, mbOK);
            return false;
        }
    }
    // every question before the unit of work opens
    m_startCash.reset();
    const QDate today = QDate::currentDate();
    const double expected = ds->field(QStringLiteral("EXPECTED_CASH")).toDouble();
    const double actual = ds->field(QStringLiteral("ACTUAL_CASH")).toDouble();
    const auto st = [](double v) { return std::llround(v * 100); };
    if (st(actual) != st(expected) && !CashBook::EarlierUserStartCash(*m_dm, today.addDays(1)).isValid()
        && !CashBook::LaterUserStartCash(*m_dm, today).isValid()) {
        // the start that makes the books' till the counted one
        const double start = roundx(2, CashBook::DayBalance(*m_dm, today).start + actual - expected);
        // a count short of today's own movements is a shortage, not a start
        if (st(start) > 0 && ShowMessageBox(StartCashOffer(start, actual), mtConfirmation, mbYes | mbNo) == mrYes) m_startCash = start;
    }
    // an operator without a password sets one before taking the till
    m_newPass.clear();
    const int taker = ds->field(QStringLiteral("WORKER_BEGINING")).toInt();
    if (m_dm->WorkerPasswordEmpty(taker)) {
        QString fresh;
        if (!AskOperatorPassword(m_dm, taker, &fresh)) return false;
        m_newPass = fresh;
    }
    return true;
}

QString TfrmChangeShift::StartCashOffer(double start, double counted)
{
    return QStringLiteral("В касата не е установявана начална каса.\r\n"
                          "Да се установи ли началната каса за днес на %1, така че наличността да е преброената %2?")
        .arg(MoneyWithSymbol(start), MoneyWithSymbol(counted));
}

bool AskOperatorPassword(Tdm* dm, int workerId, QString* newPass)
{
    const QString name = dm->SelectValue(QStringLiteral("select NAME from WORKERS where ID = :ID"), {{QStringLiteral("ID"), workerId}}).toString();
    const QString reason = QStringLiteral("Операторът \"%1\" няма парола.\n"
                                          "Задайте парола: с нея операторът поема смяната и потвърждава разходите.").arg(name);
    return dm->NewPasswordPrompt && dm->NewPasswordPrompt(QStringLiteral("Парола на оператор"), reason, newPass) && !newPass->isEmpty();
}

void TfrmChangeShift::WriteRecord()
{
    TfrmBaseDBEditForm::WriteRecord();
    if (!m_newPass.isEmpty()) {
        m_dm->SetWorkerPassword(DataSet()->field(QStringLiteral("WORKER_BEGINING")).toInt(), m_newPass);
        m_newPass.fill(u' ');
        m_newPass.clear();
    }
    // the shift row, today's start cash and the new operator on duty go together
    if (m_startCash) {
        m_dm->ExecSQL(QStringLiteral("update or insert into START_CASH (THE_DAY, CASH, BY_USER) values (:D, :C, 1) matching (THE_DAY)"),
                      {{QStringLiteral("D"), QDate::currentDate()}, {QStringLiteral("C"), *m_startCash}});
    }
    m_dm->SetCurrentWorker(DataSet()->field(QStringLiteral("WORKER_BEGINING")).toInt());
}

bool TfrmChangeShift::Execute(Tdm* dm, int identifiedWorker, QWidget* parent)
{
    TDataSet* ds = dm->qWorkerShifts;
    if (!ds->isOpen()) ds->open();
    // Computed before append, so an exception here leaves no pending row on the shared dataset.
    const double expected = dm->EndOfDayCash(QDate::currentDate());
    ds->append();
    ds->setField(QStringLiteral("SHIFT_TIME"), QDateTime::currentDateTime());
    ds->setField(QStringLiteral("WORKER_ENDING"), dm->CurrentWorker());
    ds->setField(QStringLiteral("EXPECTED_CASH"), expected);
    // The counted cash starts out equal to the expected cash. With 250.00 expected and 240.00 in
    // the drawer, the operator types 240: ACTUAL_CASH becomes 240 while EXPECTED_CASH stays 250,
    // and the row keeps the difference.
    ds->setField(QStringLiteral("ACTUAL_CASH"), expected);
    // Otherwise the taker is left unset, and Validate requires a choice.
    if (identifiedWorker > 0) ds->setField(QStringLiteral("WORKER_BEGINING"), identifiedWorker);
    int result = 0;
    {
        // The inner scope destroys the dialog and its bound widgets before the dataset is
        // cancelled below.
        TfrmChangeShift dlg(dm, ds, identifiedWorker, parent);
        result = ExecHook ? ExecHook(dlg) : dlg.exec();
    }
    if (ds->state() == TDataSet::State::Insert || ds->state() == TDataSet::State::Edit) ds->cancel();
    return result == QDialog::Accepted;
}

void InstallShiftChangePrompt(Tdm* dm)
{
    dm->ShiftChangePrompt = [dm](int /*workerEnding*/, int workerBeginning) {
        // identified with an empty password: a password is set before the shift
        if (dm->WorkerPasswordEmpty(workerBeginning)) {
            QString fresh;
            if (!AskOperatorPassword(dm, workerBeginning, &fresh)) return false;
            dm->SetWorkerPassword(workerBeginning, fresh);
        }
        return TfrmChangeShift::Execute(dm, workerBeginning);
    };
}
