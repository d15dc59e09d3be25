// The contract window's checks, saving, signing, operations and printing.
#include "EditContractForm.h"
#include "EditContractParts.h"
#include "ui/DateBox.h"
#include "data/TillCheck.h"
#include "contracts/PhotosPage.h"

#include "AmountInWords.h"
#include "AppGlobals.h"
#include "data/ShopCurrency.h"
#include "BusinessUtils.h"
#include "data/EuroViews.h"
#include "CallParams.h"
#include "data/DM.h"
#include "money/ChargeRules.h"
#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "db/FbError.h"
#include "documents/dmRep.h"
#include "documents/ContractDocuments.h"
#include "contracts/operations/ContractDocumentsPage.h"
#include "contracts/operations/EditContractOps.h"
#include "data/TariffData.h"
#include "ui/MessageForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCursor>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace EditContractParts;

// ------------------------------------------------------------------ validation and saving

bool TfrmEditContract::Validate()
{
    auto fail = [this](const QString& text, QWidget* focus) {
        if (focus && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(text, mtError, mbOK);
        return false;
    };
    auto require = [this](const char* name, QWidget* focus) {
        if (RequireField(QLatin1String(name))) return true;
        if (focus && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
        return false;
    };
    auto missing = [this](const char* name) {
        const QVariant v = field(QLatin1String(name));
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
    };

    if (!require("CONTRACT_NO", eContractNo)) return false;
    // a new contract on the proposed number gets a freshly drawn one at the save
    const bool drawnAtSave = DataSet()->state() == TDataSet::State::Insert && m_proposedNo > 0
                             && field(QStringLiteral("CONTRACT_NO")).toInt() == m_proposedNo;
    if (field(QStringLiteral("IS_ANNEX")).toInt() == 0 && !drawnAtSave) {
        const QVariant id = field(QStringLiteral("ID"));
        const bool dup = m_dm->RowExists(QStringLiteral("select 1 from CONTRACTS where CONTRACT_NO = :NO and ID <> :ID"),
                                         {{QStringLiteral("NO"), field(QStringLiteral("CONTRACT_NO")).toInt()},
                                          {QStringLiteral("ID"), id.isNull() ? m_currentId : id.toInt()}});
        if (dup) return fail(DuplicateValueMessage(FieldLabel(QStringLiteral("CONTRACT_NO"))), eContractNo);
    }
    if (!require("CONTRACT_TIME", eContractTime)) return false;
    if (!require("CONTRACT_TERM", eTerm)) return false;
    if (field(QStringLiteral("CONTRACT_TERM")).toInt() <= 0) return fail(invalidValueMessage(FieldLabel(QStringLiteral("CONTRACT_TERM"))), eTerm);
    if (missing("ITEM_TYPE")) return fail(QStringLiteral("Изберете тип на залога!"), cbItemType);

    struct Need { const char* field; const char* text; QWidget* focus; };
    QList<Need> needs;
    switch (field(QStringLiteral("ITEM_TYPE")).toInt()) {
    case 1:
        needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription},
                 {"ITEM_MODEL", "Попълнете Модел!", FieldEditor(QStringLiteral("ITEM_MODEL"))},
                 {"ITEM_YEAR", "Попълнете Година на производство!", FieldEditor(QStringLiteral("ITEM_YEAR"))},
                 {"ITEM_SERNUM", "Попълнете Сериен номер!", FieldEditor(QStringLiteral("ITEM_SERNUM"))}};
        break;
    case 2:
        needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription},
                 {"AUTO_REGNO", "Попълнете Регистрационен номер!", FieldEditor(QStringLiteral("AUTO_REGNO"))},
                 {"AUTO_CHASSISNO", "Попълнете Номер на шасито!", FieldEditor(QStringLiteral("AUTO_CHASSISNO"))},
                 {"AUTO_MOTORNO", "Попълнете Номер на мотора!", FieldEditor(QStringLiteral("AUTO_MOTORNO"))},
                 {"AUTO_LOAD", "Попълнете Полезен товар!", FieldEditor(QStringLiteral("AUTO_LOAD"))},
                 {"AUTO_TIRES", "Попълнете Брой резервни гуми!", FieldEditor(QStringLiteral("AUTO_TIRES"))},
                 {"AUTO_MILEAGE", "Попълнете Показание на километража!", FieldEditor(QStringLiteral("AUTO_MILEAGE"))}};
        break;
    case 3: needs = {{"ITEM_DESCRIPTION", "Попълнете Залог!", mDescription}}; break;
    default: break;
    }
    for (const Need& n : needs)
        if (field(QLatin1String(n.field)).isNull()) return fail(QString::fromUtf8(n.text), n.focus);

    if (!require("LOAN", eLoan)) return false;
    // A pawn without money paid out is no loan.
    // a loan larger than the documents can print is refused like one of 0
    if (field(QStringLiteral("LOAN")).toDouble() <= 0 || !AmountFits(field(QStringLiteral("LOAN")).toDouble()))
        return fail(invalidValueMessage(FieldLabel(QStringLiteral("LOAN"))), eLoan);
    if (!require("INTEREST", eRate[0])) return false;
    if (!require("OWN_AFTER_DAYS", eOwnAfter)) return false;
    if (field(QStringLiteral("OWN_AFTER_DAYS")).toInt() <= 0)
        return fail(QStringLiteral("Полето \"Става собств. след\" съдържа невалидна стойност!"), eOwnAfter);
    // The database would refuse these; the operator hears it in plain words.
    if (!require("CLIENT_ID", eClientId)) return false;
    if (missing("ITEM_DESCRIPTION")) return fail(QStringLiteral("Попълнете Залог!"), mDescription);
    return true;
}

bool TfrmEditContract::BeforeSave()
{
    auto setIfNull = [this](const char* name, const QVariant& v) {
        if (field(QLatin1String(name)).isNull()) setField(QLatin1String(name), v);
    };
    m_updating = true;
    setIfNull("ID", m_currentId);
    setIfNull("STATUS", CONTRACT_STATUS_DRAFT);
    setIfNull("IS_OWNER", 1);
    // a contract is made in the shop's currency: after the change to euro its
    // figures are euro, and the windows and reports tell them by this
    setIfNull("CURRENCY", ShopCurrency());
    setIfNull("IS_ANNEX", 0);
    const QDate day = field(QStringLiteral("CONTRACT_TIME")).toDateTime().date();
    setField(QStringLiteral("CONTRACT_DATE"), day);
    setIfNull("CONTRACT_CASHOUT_DATE", day);
    setIfNull("ACTIVE_AMOUNT_DATE", day);
    if (field(QStringLiteral("USER_ID")).isNull()) setField(QStringLiteral("USER_ID"), m_dm->CurrentWorker());
    setIfNull("ACTIVE_AMOUNT", field(QStringLiteral("LOAN")));
    for (const char* name : {"PAID_BEFORE_TERM", "OVERDUE_INTEREST", "OVERPAID_INTEREST", "PAY_BEFORE_TERM_INTEREST"})
        setIfNull(name, 0.0);
    for (const char* name : kWayFields) setIfNull(name, CHARGE_NONE);
    m_updating = false;
    const QString storage = field(QStringLiteral("STORAGE_INFO")).toString().trimmed();
    if (!storage.isEmpty()) m_dm->WriteMRU(kStorageMru, storage, 20);
    return TfrmBaseDBEditForm::BeforeSave();
}

bool TfrmEditContract::postContract()
{
    // Called inside the save's unit of work.
    TDataSet* ds = DataSet();
    const bool inserting = ds->state() == TDataSet::State::Insert;
    if (inserting && field(QStringLiteral("IS_ANNEX")).toInt() == 0 && m_proposedNo > 0
        && field(QStringLiteral("CONTRACT_NO")).toInt() == m_proposedNo) {
        // The proposed number is drawn now, on the numbers' own counter: no
        // other workstation can take it, even before this contract is committed.
        const int drawn = m_dm->NextContractNumber();
        if (drawn != m_proposedNo) {
            m_numberNotice = QStringLiteral("Номер %1 е зает междувременно от друго работно място.\r\nДоговорът се записва с номер %2.")
                                 .arg(m_proposedNo)
                                 .arg(drawn);
            m_proposedNo = drawn;
            setField(QStringLiteral("CONTRACT_NO"), drawn);
        }
    }
    WriteRecord();
    return true;
}

bool TfrmEditContract::SaveContract()
{
    TDataSet* ds = DataSet();
    if (!ds) return false;
    m_numberNotice.clear();
    try {
        if (ds->state() == TDataSet::State::Browse) ds->edit();
        if (!Validate()) return false;
        TUnitOfWork unit(m_dm->IBTransaction);
        if (!BeforeSave()) return false;
        if (!postContract()) return false;
        unit.commit();
    } catch (const FbError& e) {
        if (TBaseDM::IsUniqueViolation(e) && e.message().contains(QLatin1String("CONTRACTS_NO_UNQ"))) {
            // another workstation saved the same number a moment ago
            ShowMessageBox(DuplicateValueMessage(FieldLabel(QStringLiteral("CONTRACT_NO"))), mtError, mbOK);
            eContractNo->setFocus();
        } else {
            ShowErrorMessage(e);
        }
        showNumbers();
        return false;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        showNumbers();
        return false;
    }
    m_savedOnce = true;
    m_inserted = false;
    setWindowTitle(QStringLiteral("Заложен билет [преглед]"));
    ds->edit();
    ShowFields();
    showNumbers();
    recordChanged();
    if (!m_numberNotice.isEmpty()) ShowMessageBox(m_numberNotice, mtInformation, mbOK);
    return true;
}

bool TfrmEditContract::SignContract()
{
    if (!DataSet()) return false;
    const TContract c = ContractFromRecord(*DataSet());
    if (!ContractActionEnabled(c, TContractAction::Sign, m_subjectEnabled)) return false;
    const int status = c.STATUS.value_or(0);
    if (status < 3) {
        // the loan leaves the till: asked before anything is drawn or written
        if (!TillCheck::ConfirmPayout(*m_dm, field(QStringLiteral("LOAN")).toDouble())) return false;
        // the number is consumed even when the save is then refused
        const int ro = m_dm->NextDocumentNumber(QStringLiteral("RO_NUMBER"));
        static const char* const kSigned[] = {"STATUS", "RO_NUMBER", "ACTIVE_AMOUNT", "PAID_BEFORE_TERM", "PAY_BEFORE_TERM_INTEREST",
                                              "CONTRACT_CASHOUT_DATE"};
        QVariantList before;
        for (const char* f : kSigned) before << field(QLatin1String(f));
        m_updating = true;
        // A draft of the days before the change to euro went over whole: its
        // loan is euro and is paid out now, so it goes into today's cash, not
        // into a leva day's (whose figures are leva and whose balances are made).
        if (IsLevaDayOfEuroShop(field(QStringLiteral("CONTRACT_CASHOUT_DATE")).toDate())
            && field(QStringLiteral("CURRENCY")).toInt() == CURRENCY_EURO)
            setField(QStringLiteral("CONTRACT_CASHOUT_DATE"), QDate::currentDate());
        setField(QStringLiteral("STATUS"), CONTRACT_STATUS_ACTIVE);
        setField(QStringLiteral("RO_NUMBER"), ro);
        setField(QStringLiteral("ACTIVE_AMOUNT"), field(QStringLiteral("LOAN")));
        setField(QStringLiteral("PAID_BEFORE_TERM"), 0.0);
        setField(QStringLiteral("PAY_BEFORE_TERM_INTEREST"), 0.0);
        m_updating = false;
        if (SaveContract()) return true;
        // not signed: the window shows the draft again, so it can be signed once more
        if (DataSet() && DataSet()->state() != TDataSet::State::Browse) {
            m_updating = true;
            for (int i = 0; i < before.size(); ++i) setField(QLatin1String(kSigned[i]), before[i]);
            m_updating = false;
            ShowFields();
            recordChanged();
        }
        return false;
    }

    // Return to active status (editing mode only).
    if (!m_editMode) return false;
    if (c.PASSED_TO_ID) {
        ShowMessageBox(QStringLiteral("Договорът е продължен с друг договор и не може да бъде върнат в статус \"АКТИВЕН\"!"),
                       mtError, mbOK);
        return false;
    }
    const bool goodsGone = m_dm->RowExists(
        QStringLiteral("select 1 from OBTAINED_GOODS where CONTRACT_ID = :ID and "
                       "(SOLD_DATE is not null or INVOICE_ID is not null or coalesce(IS_SCRAPPED, 0) <> 0)"),
        {{QStringLiteral("ID"), m_currentId}});
    if (goodsGone) {
        ShowMessageBox(QStringLiteral("Стоки по договора са продадени или бракувани и той не може да бъде върнат в статус \"АКТИВЕН\"!"),
                       mtError, mbOK);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("Желаете ли да върнете договора в статус \"АКТИВЕН\"?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    TDataSet* ds = DataSet();
    try {
        if (ds->state() == TDataSet::State::Browse) ds->edit();
        // the goods go back and the contract opens again, or neither
        TUnitOfWork unit(m_dm->IBTransaction);
        m_updating = true;
        setField(QStringLiteral("CONTRACT_END"), QVariant());
        setField(QStringLiteral("CONTRACT_PAY_DATE"), QVariant());
        setField(QStringLiteral("PO_NUMBER"), QVariant());
        setField(QStringLiteral("STATUS"), CONTRACT_STATUS_ACTIVE);
        m_updating = false;
        m_dm->ExecSQL(QStringLiteral("delete from OBTAINED_GOODS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
        WriteRecord();
        // closed in leva before the change to euro: it owes euro from now on
        if (EuroViews::ContractValuesInLeva(field(QStringLiteral("CURRENCY")))) {
            ConvertReopenedContractToEuro(*m_dm, m_currentId);
            ds->refreshRecord();
        }
        unit.commit();
        ds->edit();
    } catch (const std::exception& e) {
        m_updating = false;
        ShowErrorMessage(e);
        ShowFields();
        recordChanged();
        return false;
    }
    m_savedOnce = true;
    m_endClosed->setVisible(false);
    m_endOpen->setVisible(true);
    recordChanged();
    return true;
}

bool TfrmEditContract::EnterEditMode()
{
    if (m_subjectEnabled && m_editMode) return true;
    if (!m_dm->CheckRight(kContractEditRight, false)) return false;
    m_editMode = true;
    setSubjectEnabled(true);
    updatePanels();
    eActiveAmount->setReadOnly(activeEqualsLoan());
    eLoan->setReadOnly(!eActiveAmount->isReadOnly());
    updateActions();
    return true;
}

bool TfrmEditContract::RunOperation(TContractAction a)
{
    TEditContractOps ops(*this);
    return ops.Run(a);
}

QMenu* TfrmEditContract::ReceiptMenu()
{
    TEditContractOps ops(*this);
    ops.FillReceiptMenu(m_receiptMenu);
    return m_receiptMenu;
}

void TfrmEditContract::ReopenOn(int contractId)
{
    TDataSet* ds = DataSet();
    m_currentId = contractId;
    ds->setParam(QStringLiteral("ID"), contractId);
    m_dm->ReopenDataSet(ds);
    ds->edit();
    for (TDataSet* d : {qContractPayments, qContractAddons, qContractItems}) {
        d->setParam(QStringLiteral("C_ID"), m_currentId);
        m_dm->ReopenDataSet(d);
    }
    tsPhotos->Reload();
    m_inserted = false;
    m_savedOnce = true;
    setWindowTitle(QStringLiteral("Заложен билет [преглед]"));
    ShowFields();
    recordChanged();
    const int status = field(QStringLiteral("STATUS")).toInt();
    m_endClosed->setVisible(status > 2);
    m_endOpen->setVisible(status <= 2);
}

void TfrmEditContract::StartDraftCopy(const QVariantMap& values, const std::vector<std::pair<QString, double>>& items)
{
    TDataSet* ds = DataSet();
    const int newId = m_dm->NextCounterValue(kContractCounter);
    m_updating = true;
    if (ds->state() != TDataSet::State::Browse) ds->cancel();
    ds->append();
    m_currentId = newId;
    m_dm->ExecSQL(QStringLiteral("delete from CONTRACT_ITEMS where CONTRACT_ID = :ID"), {{QStringLiteral("ID"), m_currentId}});
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (ds->hasField(it.key())) ds->setField(it.key(), it.value());
    for (TDataSet* d : {qContractPayments, qContractAddons, qContractItems}) {
        d->setParam(QStringLiteral("C_ID"), m_currentId);
        m_dm->ReopenDataSet(d);
    }
    tsPhotos->Reload();
    for (const auto& [description, value] : items) {
        qContractItems->append();
        qContractItems->setField(QStringLiteral("DESCRIPTION"), description);
        qContractItems->setField(QStringLiteral("ITEM_VALUE"), value);
        qContractItems->post();
    }
    m_updating = false;
    m_inserted = true;
    m_proposedNo = 0;
    setWindowTitle(QStringLiteral("Заложен билет [нов]"));
    setSubjectEnabled(true);
    ShowFields();
    recordChanged();
    m_endClosed->setVisible(false);
    m_endOpen->setVisible(true);
    pcPages->setCurrentWidget(tsSubject);
}

// ------------------------------------------------------------------ printing

void TfrmEditContract::putContractBoard()
{
    const TContract c = ContractFromRecord(*DataSet());
    const QString P = QStringLiteral("CONTRACT::");
    auto put = [&P](const char* name, const QVariant& v) { PutCallParam(P + QLatin1String(name), v); };
    put("CLIENT_NAME", lblClientName->text());
    put("CLIENT_PHONE", c.CLIENT_ID ? m_dm->GetContactInfo(*c.CLIENT_ID, 1) : QString());
    put("CLIENT_EGN", field(QStringLiteral("CLIENT_EGN")).toString());
    put("CLIENT_CITY", field(QStringLiteral("CLIENT_CITY")).toString());
    put("CLIENT_LKNO", field(QStringLiteral("CLIENT_PASS_NO")).toString());
    put("CLIENT_MVR_INST", field(QStringLiteral("CLIENT_PASS_ISSUER")).toString());
    put("CLIENT_MVR_CITY", field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    put("CLIENT_LK_DATE", FormatDate(field(QStringLiteral("CLIENT_PASS_DATE")).toDate()));
    put("CLIENT_NOW", FormatDateTime(c.CONTRACT_TIME));
    put("CONTR_TERM", c.CONTRACT_TERM.value_or(0));
    put("CONTR_END", eEndDisplay->text());
    put("ITEM_DESC", field(QStringLiteral("ITEM_DESCRIPTION")).toString());
    const double loan = c.LOAN.value_or(0);
    // every amount of the ticket with two decimals, its symbol after a blank
    put("LOAN", FormatMoney(loan));
    put("MIN_INTEREST", FormatMoney(c.MIN_INTEREST.value_or(0)));
    put("MIN_INTEREST2", FormatMoney(c.MIN_INTEREST2.value_or(0)));
    put("MIN_INTEREST3", FormatMoney(c.MIN_INTEREST3.value_or(0)));
    put("MIN_INTEREST4", FormatMoney(c.MIN_INTEREST4.value_or(0)));
    put("LOAN_SPELL", MoneyInWords(loan));
    put("CLIENT_NOT_OWNER", c.IS_OWNER.value_or(1) == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    // the charge block for the whole term on the loan, as the annex computes its own
    for (const auto& [name, value] : ChargeBlock(c, loan, 0, c.CONTRACT_TERM.value_or(0), P, QString()))
        PutCallParam(name, value);
    put("CLIENT_ADDRESS", field(QStringLiteral("CLIENT_ADDRESS")).toString());
    put("ITEM_BRAND", cbBrand->currentText());
    const std::pair<const char*, const char*> texts[] = {
        {"ITEM_MODEL", "ITEM_MODEL"},     {"ITEM_YEAR", "ITEM_YEAR"},     {"ITEM_SERNUM", "ITEM_SERNUM"},
        {"AUTO_REGNO", "AUTO_REGNO"},     {"AUTO_CHASSIS", "AUTO_CHASSISNO"}, {"AUTO_MOTOR", "AUTO_MOTORNO"},
        {"AUTO_LOAD", "AUTO_LOAD"},       {"AUTO_TIRES", "AUTO_TIRES"},   {"AUTO_MILEAGE", "AUTO_MILEAGE"},
        {"ITEM_STATUS", "ITEM_STATUS"},   {"STORAGE_INFO", "STORAGE_INFO"}};
    for (const auto& [name, fieldName] : texts) put(name, field(QLatin1String(fieldName)).toString());
    put("ITEM_TYPE", QString::number(c.ITEM_TYPE.value_or(0)));
    put("BARCODE", QString::number(c.CONTRACT_NO.value_or(0)));
}

void TfrmEditContract::putROrderBoard()
{
    const QString P = QStringLiteral("RORDER::");
    auto put = [&P](const char* name, const QVariant& v) { PutCallParam(P + QLatin1String(name), v); };
    const double loan = field(QStringLiteral("LOAN")).toDouble();
    put("CLIENT_NAME", lblClientName->text());
    put("CLIENT_ADDRESS", QStringLiteral("гр.") + field(QStringLiteral("CLIENT_CITY")).toString() + QStringLiteral(", ")
                              + field(QStringLiteral("CLIENT_ADDRESS")).toString());
    put("CONTRACT_NO", field(QStringLiteral("CONTRACT_NO")).toInt());
    put("CONTRACT_DATE", OrderDateText(field(QStringLiteral("CONTRACT_DATE")).toDate()));
    put("LOAN", MoneyText(loan));
    put("LOAN_SPELL", MoneyInWords(loan));
    put("CLIENT_LKNO", field(QStringLiteral("CLIENT_PASS_NO")).toString());
    put("CLIENT_MVR_CITY", field(QStringLiteral("CLIENT_PASS_CITY")).toString());
    put("CLIENT_LK_DATE", FormatDate(field(QStringLiteral("CLIENT_PASS_DATE")).toDate()));
    const QVariant ro = field(QStringLiteral("RO_NUMBER"));
    put("RONUMBER", PadNumber(ro.toLongLong()));
    put("NOW_DATE", OrderDateText(QDate::currentDate()));
    put("NOW_TIME", QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

QDate TfrmEditContract::issuedOn() const
{
    // a draft is printed as it will be signed: today; a signed contract as it was
    if (field(QStringLiteral("STATUS")).toInt() <= CONTRACT_STATUS_DRAFT) return QDate::currentDate();
    const QDate paidOut = field(QStringLiteral("CONTRACT_CASHOUT_DATE")).toDate();
    return paidOut.isValid() ? paidOut : field(QStringLiteral("CONTRACT_DATE")).toDate();
}

bool TfrmEditContract::PrintContract()
{
    // Only a contract that is stored is printed: the paper must match the database.
    if (!SaveContract()) return false;
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    const TDocumentCurrency currency(issuedOn());
    putContractBoard();
    return rep->PrintContract(field(QStringLiteral("DOC_TYPE")).toInt() == 1);
}

bool TfrmEditContract::PrintExpenseOrder()
{
    if (field(QStringLiteral("STATUS")).toInt() <= 1) return false;
    TdmRep* rep = TdmRep::instance();
    if (!rep) return false;
    const TDocumentCurrency currency(issuedOn());
    putROrderBoard();
    return rep->PrintDocument(QStringLiteral("REP_RORDER"));
}
