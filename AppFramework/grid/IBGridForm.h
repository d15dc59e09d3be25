#pragma once
#include "BaseGridForm.h"

// A register on a database query whose select holds the placeholder
// "where (1=1)": a filter rewrites that clause, its values go in as
// parameters. Every database register derives from this class.
class TIBGridForm : public TfrmBaseGridForm {
    Q_OBJECT
public:
    explicit TIBGridForm(QWidget* parent = nullptr);

    // The register's query (same as SetDataSet).
    void SetQuery(TDataSet* query) { SetDataSet(query); }
    TDataSet* Query() const { return DataSet(); }

    bool ApplyWhere(const QString& where) override;
    void RemoveFilter() override;
    // Raises "SetDSParam:Parameter does not exist" for a name the select does not use.
    void SetParam(const QString& name, const QVariant& value) override;
    static QStringList QueryParamNames(const QString& sql);

private:
    bool replaceWhere(const QString& where);
};
