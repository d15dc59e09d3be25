// The eyes of the week test, loaded into the real program from outside with
// LD_PRELOAD: it changes nothing in the program, it only reads what is on
// the screen. When the driver leaves a file "req" in $WEEK_PROBE_DIR, the
// probe answers with "screen.json": every visible window (title, class,
// object name, frame and client rectangle in screen coordinates, modal,
// active) and every visible widget in it with its text and rectangle, the
// items of open menus and the tabs of tab bars. xdotool is the hands.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace {

QJsonArray rect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QJsonObject item(const QString& kind, const QString& text, const QRect& global, bool enabled = true)
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}, {QStringLiteral("rect"), rect(global)},
            {QStringLiteral("enabled"), enabled}};
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

void describe(QWidget* w, QJsonArray& out)
{
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    QJsonObject o = item(cls, QString(), globalRect(w), w->isEnabled());
    o[QStringLiteral("name")] = w->objectName();
    if (w->hasFocus()) o[QStringLiteral("focus")] = true;
    if (auto* l = qobject_cast<QLabel*>(w)) o[QStringLiteral("text")] = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        o[QStringLiteral("text")] = b->text();
        if (b->isCheckable()) o[QStringLiteral("checked")] = b->isChecked();
    }
    else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        o[QStringLiteral("text")] = e->text();
        o[QStringLiteral("placeholder")] = e->placeholderText();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) o[QStringLiteral("text")] = c->currentText();
    else if (auto* g = qobject_cast<QGroupBox*>(w)) o[QStringLiteral("text")] = g->title();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) o[QStringLiteral("text")] = s->text();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) o[QStringLiteral("text")] = p->toPlainText().left(2000);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) o[QStringLiteral("text")] = t->toPlainText().left(2000);
    out.append(o);
    if (auto* tb = qobject_cast<QTabBar*>(w))
        for (int i = 0; i < tb->count(); ++i)
            if (tb->isTabVisible(i))
                out.append(item(QStringLiteral("tab"), tb->tabText(i), QRect(tb->mapToGlobal(tb->tabRect(i).topLeft()), tb->tabRect(i).size()),
                                tb->isTabEnabled(i)));
    if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal)
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
            const QRect r(h->mapToGlobal(QPoint(h->sectionViewportPosition(i), 0)), QSize(h->sectionSize(i), h->height()));
            out.append(item(QStringLiteral("header"), h->model() ? h->model()->headerData(i, Qt::Horizontal).toString() : QString(), r));
        }
    if (auto* v = qobject_cast<QTableView*>(w); v && v->model()) {
        // the rows in sight, as a person reads them
        const QAbstractItemModel* m = v->model();
        const QRect port = v->viewport()->rect();
        const int current = v->currentIndex().isValid() ? v->currentIndex().row() : -1;
        for (int r = 0; r < m->rowCount() && r < 200; ++r) {
            if (v->isRowHidden(r)) continue;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (v->isColumnHidden(c)) continue;
                const QModelIndex i = m->index(r, c);
                const QRect vr = v->visualRect(i);
                if (!vr.isValid() || !port.intersects(vr)) continue;
                QJsonObject cell = item(QStringLiteral("cell"), m->data(i, Qt::DisplayRole).toString(),
                                        QRect(v->viewport()->mapToGlobal(vr.topLeft()), vr.size()));
                if (r == current) cell[QStringLiteral("current")] = true;   // the row the cursor is on
                out.append(cell);
            }
        }
    }
    if (auto* m = qobject_cast<QMenu*>(w))
        for (QAction* a : m->actions())
            if (a->isVisible() && !a->isSeparator())
                out.append(item(QStringLiteral("menuitem"), a->text(), QRect(m->mapToGlobal(m->actionGeometry(a).topLeft()),
                                                                             m->actionGeometry(a).size()), a->isEnabled()));
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && !cw->isWindow() && cw->isVisible()) describe(cw, out);
}

void answer(const QString& dir)
{
    QJsonArray windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        QJsonObject o;
        o[QStringLiteral("title")] = w->windowTitle();
        o[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
        o[QStringLiteral("name")] = w->objectName();
        o[QStringLiteral("frame")] = rect(w->frameGeometry());
        o[QStringLiteral("client")] = rect(w->geometry());
        o[QStringLiteral("modal")] = w->isModal();
        o[QStringLiteral("active")] = w->isActiveWindow();
        o[QStringLiteral("minimized")] = w->isMinimized();
        o[QStringLiteral("popup")] = bool(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip);
        QJsonArray widgets;
        describe(w, widgets);
        o[QStringLiteral("widgets")] = widgets;
        windows.append(o);
    }
    QFile f(dir + QStringLiteral("/screen.json.tmp"));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows}}).toJson(QJsonDocument::Compact));
    f.close();
    QFile::remove(dir + QStringLiteral("/screen.json"));
    QFile::rename(dir + QStringLiteral("/screen.json.tmp"), dir + QStringLiteral("/screen.json"));
}

void start()
{
    const QString dir = qEnvironmentVariable("WEEK_PROBE_DIR");
    if (dir.isEmpty() || !QCoreApplication::instance()->inherits("QApplication")) return;
    auto* t = new QTimer(QCoreApplication::instance());
    QObject::connect(t, &QTimer::timeout, [dir] {
        const QString req = dir + QStringLiteral("/req");
        if (!QFile::exists(req)) return;
        QFile::remove(req);
        answer(dir);
    });
    t->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
