#pragma once
#include <QToolButton>

#include <functional>
#include <optional>

class QLineEdit;

// The value of a sum typed as arithmetic ("1250.50 + 3*20 - 7,40"): + - * /,
// brackets, a decimal point or comma. Empty for anything else or a division by 0.
std::optional<double> EvaluateSum(const QString& text);

// The calculator button beside a number box: opens "Калкулатор" with the box's
// text; the result (two decimals) goes into the box as if typed there.
class TCalcButton : public QToolButton {
    Q_OBJECT
public:
    TCalcButton(QLineEdit* target, QWidget* parent = nullptr);
    // Tests answer the calculator here: the expression typed (nullopt: cancelled).
    static std::function<std::optional<QString>(const QString& start)> AskHook;
    // Puts the value of the expression into the box; false when it is no sum.
    bool Apply(const QString& expression);

private:
    QLineEdit* m_target;
};
