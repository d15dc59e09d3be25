#pragma once
#include "ui/BaseDBEditForm.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>
#include <utility>

class Tdm;
class TDataSet;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The contact lines of the client as the grid shows them: "Тип" (the kind,
// edited by its id) and "Информация". A row being added shows at the end.
class TContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TContactsModel(TDataSet* ds, QList<std::pair<int, QString>> types, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const QList<std::pair<int, QString>>& Types() const { return m_types; }
    bool IsPendingRow(int row) const;
    // Posts the row being edited when it has a kind and a text; true when
    // nothing is left unposted.
    bool PostIfComplete();

private:
    void refresh();
    TDataSet* m_ds;
    QList<std::pair<int, QString>> m_types;
    bool m_inSetData = false;
};

// The client record: names, personal number, town and address, identity
// card, contact lines and the payer mark. Works on the current record of the
// clients dataset, which the opener has put into insert or edit state.
class TfrmEditClient : public TfrmBaseDBEditForm {
    Q_OBJECT
public:
    TfrmEditClient(Tdm* dm, TDataSet* clients, QWidget* parent = nullptr);
    ~TfrmEditClient() override;

    // Adds a client (newClient) or edits the current one of the data
    // module's qClients; true when it was saved.
    static bool Execute(Tdm* dm, bool newClient, QWidget* parent = nullptr);

    static QString NewCaption() { return QStringLiteral("Данни за нов клиент"); }
    static QString EditCaption() { return QStringLiteral("Данни за клиент [редакция]"); }
    static QString DuplicateEgnText(const QString& egn);

    // The key the contact lines are written under: the record's ID, or for a
    // new client the number drawn from the counter when the dialog opened.
    QVariant WorkingId() const { return m_workingId; }
    bool IsNewClient() const { return m_isNew; }

    // Leaving a town box: a text that is not a listed town is added to CITIES
    // and stored in that box's field.
    void CommitTown(QComboBox* box);
    // Leaving the contact grid: the row being entered is posted when complete.
    void ContactsLeft();
    // The contact grid's buttons.
    void AddContact();
    void DeleteContact();

    QLineEdit* eFirstName = nullptr;
    QLineEdit* eMiddleName = nullptr;
    QLineEdit* eLastName = nullptr;
    QLineEdit* eEGN = nullptr;
    QComboBox* cbCity = nullptr;
    QToolButton* btnCities = nullptr;
    QLineEdit* eAddress = nullptr;
    QLineEdit* ePassNumber = nullptr;
    QDateEdit* dePassDate = nullptr;
    QLineEdit* ePassIssuer = nullptr;
    QComboBox* cbPassCity = nullptr;
    QToolButton* btnPassCities = nullptr;
    QTableView* gridContacts = nullptr;
    QPushButton* btnAddContact = nullptr;
    QPushButton* btnDelContact = nullptr;
    QComboBox* cbClientColor = nullptr;

    TDataSet* qContactInfo = nullptr;
    TContactsModel* ContactsModel() const { return m_contacts; }

protected:
    bool Validate() override;
    bool BeforeSave() override;
    bool CanClose() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildControls();
    void applyDefaults();
    void openContacts();
    void postContacts();
    void cancelContactEdit();
    void fillTownLists();
    void showPassDate();
    void paintMark();
    void runCitiesList();
    void bindTown(QComboBox* box, const QString& field);
    bool openExistingClient(const QString& egn);
    QString townField(QComboBox* box) const;

    Tdm* m_dm;
    QVariant m_workingId;
    QStringList m_pendingTowns;   // typed towns not yet in the card file
    bool m_isNew = false;
    bool m_fillingTowns = false;
    bool m_showingDate = false;
    TContactsModel* m_contacts = nullptr;
};
