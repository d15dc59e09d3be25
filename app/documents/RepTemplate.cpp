#include "documents/RepTemplate.h"

#include <QFile>
#include <QRegularExpression>

QString LoadTemplate(const QString& name)
{
    QFile f(QStringLiteral(":/templates/%1.html").arg(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString EscapeValue(const QString& text)
{
    QString s = text.toHtmlEscaped();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QStringLiteral("<br>"));
    return s;
}

QList<QPair<QString, QString>> TemplatePages(const QString& source)
{
    static const QRegularExpression marker(QStringLiteral("<!--\\s*PAGE\\s+([A-Za-z0-9_]+)\\s*-->"));
    QList<QPair<QString, QString>> pages;
    auto it = marker.globalMatch(source);
    QString shared;
    qsizetype last = -1;
    QString lastName;
    while (it.hasNext()) {
        const auto m = it.next();
        if (last < 0) shared = source.left(m.capturedStart());
        else pages << qMakePair(lastName, shared + source.mid(last, m.capturedStart() - last));
        last = m.capturedEnd();
        lastName = m.captured(1);
    }
    if (last < 0) pages << qMakePair(QString(), source);
    else pages << qMakePair(lastName, shared + source.mid(last));
    return pages;
}

namespace {

struct Node {
    enum Kind { Text, If, For } kind = Text;
    QString text;                 // Text: the raw text; If: variable; For: dataset
    QString value;                // If: compared value
    bool equal = true;            // If: == or !=
    QList<Node> body, elseBody;
};

class Parser {
public:
    explicit Parser(const QString& s) : m_src(s) {}

    bool parse(QList<Node>* out, QString* error)
    {
        // A directive the strict pattern does not take would silently hide text.
        static const QRegularExpression loose(QStringLiteral("<!--\\s*(IF|ELSE|ENDIF|FOR|ENDFOR)\\b"));
        static const QRegularExpression strict(QStringLiteral(
            "<!--\\s*(IF|ELSE|ENDIF|FOR|ENDFOR)\\b\\s*(?:([A-Za-z0-9_]+)\\s*(?:(==|!=)\\s*\"([^\"]*)\")?)?\\s*-->"));
        auto count = [this](const QRegularExpression& re) {
            int n = 0;
            for (auto it = re.globalMatch(m_src); it.hasNext(); it.next()) ++n;
            return n;
        };
        if (count(loose) != count(strict)) {
            if (error) *error = QStringLiteral("неправилно записана команда на шаблона");
            return false;
        }
        QString end;
        if (!parseBlock(out, &end)) { if (error) *error = m_error; return false; }
        if (!end.isEmpty()) { if (error) *error = QStringLiteral("неочакван %1").arg(end); return false; }
        return true;
    }

private:
    // Reads nodes until ELSE/ENDIF/ENDFOR (returned in *end) or the end of the text.
    bool parseBlock(QList<Node>* out, QString* end)
    {
        static const QRegularExpression dir(QStringLiteral(
            "<!--\\s*(IF|ELSE|ENDIF|FOR|ENDFOR)\\b\\s*(?:([A-Za-z0-9_]+)\\s*(?:(==|!=)\\s*\"([^\"]*)\")?)?\\s*-->"));
        while (m_pos < m_src.size()) {
            const auto m = dir.match(m_src, m_pos);
            if (!m.hasMatch()) {
                out->append(Node{Node::Text, m_src.mid(m_pos), {}, true, {}, {}});
                m_pos = m_src.size();
                break;
            }
            if (m.capturedStart() > m_pos)
                out->append(Node{Node::Text, m_src.mid(m_pos, m.capturedStart() - m_pos), {}, true, {}, {}});
            m_pos = m.capturedEnd();
            const QString word = m.captured(1);
            if (word == u"ELSE" || word == u"ENDIF" || word == u"ENDFOR") { *end = word; return true; }
            Node n;
            n.text = m.captured(2);
            if (n.text.isEmpty()) { m_error = QStringLiteral("%1 без име").arg(word); return false; }
            QString closing;
            if (word == u"IF") {
                n.kind = Node::If;
                n.equal = m.captured(3) != u"!=";
                n.value = m.captured(4);
                if (m.captured(3).isEmpty()) { n.equal = false; n.value.clear(); }   // <!--IF NAME--> : not empty
                if (!parseBlock(&n.body, &closing)) return false;
                if (closing == u"ELSE" && !parseBlock(&n.elseBody, &closing)) return false;
                if (closing != u"ENDIF") { m_error = QStringLiteral("IF %1 без ENDIF").arg(n.text); return false; }
            } else {
                n.kind = Node::For;
                if (!parseBlock(&n.body, &closing)) return false;
                if (closing != u"ENDFOR") { m_error = QStringLiteral("FOR %1 без ENDFOR").arg(n.text); return false; }
            }
            out->append(n);
        }
        return true;
    }

    const QString& m_src;
    qsizetype m_pos = 0;
    QString m_error;
};

class Expander {
public:
    explicit Expander(const TTemplateContext& ctx) : m_ctx(ctx) {}

    void run(const QList<Node>& nodes, QString* out)
    {
        for (const Node& n : nodes) {
            switch (n.kind) {
            case Node::Text: substitute(n.text, out); break;
            case Node::If: {
                const bool same = plain(n.text) == n.value;
                run(same == n.equal ? n.body : n.elseBody, out);
                break;
            }
            case Node::For: {
                const QList<TRepRow> rows = m_ctx.datasets.value(n.text);
                for (const TRepRow& r : rows) {
                    m_rows.insert(n.text, &r);
                    run(n.body, out);
                }
                m_rows.remove(n.text);
                break;
            }
            }
        }
    }

private:
    std::optional<TRepValue> lookup(const QString& name) const
    {
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0) {
            const TRepRow* row = m_rows.value(name.left(dot));
            if (!row) return std::nullopt;
            auto it = row->constFind(name.mid(dot + 1));
            if (it == row->constEnd()) return std::nullopt;
            return it.value();
        }
        return m_ctx.resolve ? m_ctx.resolve(name) : std::nullopt;
    }

    // The text a condition compares: an unknown variable counts as empty.
    QString plain(const QString& name) const
    {
        const auto v = lookup(name);
        return v ? v->text : QString();
    }

    void substitute(const QString& text, QString* out) const
    {
        static const QRegularExpression var(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z0-9_]+)?)\\]"));
        qsizetype pos = 0;
        auto it = var.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out->append(QStringView(text).mid(pos, m.capturedStart() - pos));
            const auto v = lookup(m.captured(1));
            if (!v) out->append(QLatin1String(kNotSet));
            else out->append(v->html ? v->text : EscapeValue(v->text));
            pos = m.capturedEnd();
        }
        out->append(QStringView(text).mid(pos));
    }

    const TTemplateContext& m_ctx;
    QHash<QString, const TRepRow*> m_rows;
};

}   // namespace

QString ExpandTemplate(const QString& source, const TTemplateContext& ctx, QString* error)
{
    QList<Node> nodes;
    Parser p(source);
    if (!p.parse(&nodes, error)) return {};
    QString out;
    out.reserve(source.size() * 2);
    Expander(ctx).run(nodes, &out);
    return out;
}
