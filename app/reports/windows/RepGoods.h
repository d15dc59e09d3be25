#pragma once
#include "grid/BaseGridReport.h"

class Tdm;

// The simple lists of what the shop holds and owes: obtained goods sold, in
// stock and pledged under active contracts, contracts past their term,
// expenses and shift changes. One query each, a few calculated columns and,
// where they have one, a sum row.
class TfrmRepSimple : public TfrmBaseGridReport {
    Q_OBJECT
public:
    TDataSet* qReport = nullptr;

protected:
    TfrmRepSimple(Tdm* dm, QWidget* parent, const QString& name, const QString& caption, const QString& sql);
    // One sum row: the caption under captionField and the sums of the fields (a loss in red).
    // The fields of perCredit count the goods of one consumer credit once
    // (each of its rows shows the credit's money; column CREDIT_ID names it).
    void SumRow(const QString& captionField, const QStringList& fields, const QStringList& perCredit = {});
    void CalcFooters() override;
    Tdm* m_tdm;

private:
    QString m_sumCaptionField;
    QStringList m_sumFields, m_perCredit;
};

// "Продадени придобити стоки"
class TfrmRepGoods : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepGoods(Tdm* dm, QWidget* parent = nullptr);
};

// "Придобити стоки на Склад"
class TfrmRepGoods2 : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepGoods2(Tdm* dm, QWidget* parent = nullptr);
};

// "Стоки по активни договори"
class TfrmRepGoods3 : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepGoods3(Tdm* dm, QWidget* parent = nullptr);
};

// "Просрочени заеми": active contracts past their due date, with today's charges.
class TfrmRepUnpaid : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepUnpaid(Tdm* dm, QWidget* parent = nullptr);
    void SetReportParams() override;

private:
    QDate m_today;
};

// "Справка Разходи"
class TfrmRepExpenses : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepExpenses(Tdm* dm, QWidget* parent = nullptr);
};

// "Справка Работни Смени"
class TfrmRepShifts : public TfrmRepSimple {
    Q_OBJECT
public:
    explicit TfrmRepShifts(Tdm* dm, QWidget* parent = nullptr);
};
