#pragma once
#include "grid/ListForm.h"

class Tdm;
class QAction;
class QToolButton;

// "Обекти": the branches whose files the head office imports, edited in
// place, with each branch's exchange key set through "Ключ за обмен".
class TfrmBranches : public TfrmList {
    Q_OBJECT
public:
    TfrmBranches(Tdm* dm, QWidget* parent = nullptr);
    static int Open(Tdm* dm, QWidget* parent);
    // The key of the current branch: asked twice, stored sealed; false on Cancel.
    bool SetKey();
    // The dialog asking the key; tests answer it directly (empty: Cancel).
    static std::function<QString()> AskKey;

    QAction* actnKey = nullptr;
    QToolButton* btnKey = nullptr;

protected:
    void BuildToolbar() override;

private:
    Tdm* m_dm;
};

// The branch list's columns and statements.
TListSpec BranchesListSpec();
// Puts the branch rules on the shared branch dataset: a new row's key from
// counter 106 and CODE_INT from CODE, a code that is not a whole number refused.
void PrepareBranchesDataSet(Tdm* dm);
