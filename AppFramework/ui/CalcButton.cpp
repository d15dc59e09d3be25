#include "CalcButton.h"

#include "AppGlobals.h"
#include "MessageForm.h"
#include "YesNoDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

std::function<std::optional<QString>(const QString&)> TCalcButton::AskHook;

namespace {
// A small recursive-descent reader: sum := term {(+|-) term}, term := factor
// {(*|/) factor}, factor := [-] (number | "(" sum ")").
struct Reader {
    QString s;
    int i = 0;
    bool ok = true;
    void blanks()
    {
        while (i < s.size() && s[i].isSpace()) ++i;
    }
    bool take(QChar c)
    {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    double number()
    {
        blanks();
        const int from = i;
        while (i < s.size() && (s[i].isDigit() || s[i] == u'.' || s[i] == u',')) ++i;
        QString t = s.mid(from, i - from);
        t.replace(u',', u'.');
        bool good = false;
        const double v = t.toDouble(&good);
        if (!good) ok = false;
        return v;
    }
    double factor(int depth)
    {
        if (depth > 50) {
            ok = false;
            return 0;
        }
        if (take(u'-')) return -factor(depth + 1);
        if (take(u'(')) {
            const double v = sum(depth + 1);
            if (!take(u')')) ok = false;
            return v;
        }
        return number();
    }
    double term(int depth)
    {
        double v = factor(depth);
        while (ok) {
            if (take(u'*')) v *= factor(depth);
            else if (take(u'/')) {
                const double d = factor(depth);
                if (d == 0) ok = false;
                else v /= d;
            } else break;
        }
        return v;
    }
    double sum(int depth)
    {
        double v = term(depth);
        while (ok) {
            if (take(u'+')) v += term(depth);
            else if (take(u'-')) v -= term(depth);
            else break;
        }
        return v;
    }
};
} // namespace

std::optional<double> EvaluateSum(const QString& text)
{
    Reader r{text.trimmed()};
    if (r.s.isEmpty() || r.s.size() > 200) return std::nullopt;
    const double v = r.sum(0);
    r.blanks();
    if (!r.ok || r.i != r.s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

TCalcButton::TCalcButton(QLineEdit* target, QWidget* parent) : QToolButton(parent), m_target(target)
{
    setObjectName(target->objectName() + QStringLiteral("Calc"));
    setText(QStringLiteral("…"));
    setToolTip(QStringLiteral("Калкулатор"));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        std::optional<QString> typed;
        if (AskHook) {
            typed = AskHook(m_target->text());
        } else {
            TfrmYesNo dlg(window());
            dlg.setObjectName(QStringLiteral("frmCalc"));
            dlg.setWindowTitle(QStringLiteral("Калкулатор"));
            auto* form = new QFormLayout(dlg.Content());
            auto* e = new QLineEdit(m_target->text(), dlg.Content());
            e->setObjectName(QStringLiteral("eExpression"));
            e->setMinimumWidth(240);
            auto* result = new QLabel(dlg.Content());
            result->setObjectName(QStringLiteral("lblResult"));
            form->addRow(QStringLiteral("Сметка"), e);
            form->addRow(QStringLiteral("Резултат"), result);
            auto show = [e, result, &dlg] {
                const auto v = EvaluateSum(e->text());
                result->setText(v ? FormatMoney(*v) : QString());
                dlg.btnOK->setEnabled(v.has_value());
            };
            connect(e, &QLineEdit::textChanged, &dlg, show);
            show();
            e->setFocus();
            if (dlg.exec() == QDialog::Accepted) typed = e->text();
        }
        if (typed && !Apply(*typed)) ShowMessageBox(QStringLiteral("Сметката не може да бъде пресметната!"), mtError, mbOK);
    });
}

bool TCalcButton::Apply(const QString& expression)
{
    const auto v = EvaluateSum(expression);
    if (!v) return false;
    const QString text = FormatMoney(*v);
    m_target->setText(text);
    emit m_target->textEdited(text);   // the box's bindings take it as typed
    m_target->setFocus();
    return true;
}
