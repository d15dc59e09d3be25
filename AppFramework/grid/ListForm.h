#pragma once
#include "IBGridForm.h"

// What the table listing window shows for one small table.
struct TListSpec {
    QString caption;                  // "Картотека \"Марки\""
    QString section = QStringLiteral("lists");   // settings section
    QString keyField = QStringLiteral("ID");
    QList<TGridColumn> columns;
    QStringList sortFields, sortExpressions;     // fixed ORDER BY terms per column
    QString modifySQL, deleteSQL;     // put on the dataset (":FIELD", ":OLD_FIELD")
    // A row still used elsewhere is not deleted: the select gets the row's
    // fields as parameters and returns a row when the record is in use.
    QString inUseSQL, inUseMessage;
    int width = 0, height = 0;        // 0: the window's own
    bool autoFit = false;
    int minFitWidth = 1000;
};

// The generic listing window of small lookup tables (towns, brands ...):
// in-place editing, search, print; no filter.
class TfrmList : public TIBGridForm {
    Q_OBJECT
public:
    TfrmList(TDataSet* ds, const TListSpec& spec, QWidget* parent = nullptr);
    ~TfrmList() override;

    // Opens the list modally in its settings section; returns the dialog result.
    static int Open(QWidget* parent, TDataSet* ds, const TListSpec& spec);

    const TListSpec& Spec() const { return m_spec; }
    bool RefuseDelete() override;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* e) override;

private:
    TListSpec m_spec;
    QString m_originalSql;
};

// The two lists every shop keeps.
TListSpec CitiesListSpec();   // CITIES, key NAME
TListSpec BrandsListSpec();   // BRANDS, key ID
