#include "BaseForm.h"
#include "ImageUtils.h"
#include "NotifyPopup.h"
#include "XMLSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace {
// Shared by all windows and not deleted here. While it is null, Settings returns null unless a
// window already holds a section, and loading and saving are skipped.
TXMLSettings* g_appSettings = nullptr;

const QString kMaximized = QStringLiteral("Maximized");
const QString kLeft = QStringLiteral("posLeft");
const QString kTop = QStringLiteral("posTop");
const QString kWidth = QStringLiteral("sizeWidth");
const QString kHeight = QStringLiteral("sizeHeight");
} // namespace

void SetAppSettings(TXMLSettings* settings) { g_appSettings = settings; }
TXMLSettings* AppSettings() { return g_appSettings; }

bool WindowIsSizeable(const QWidget& w)
{
    if (w.windowFlags() & (Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint)) return false;
    // Equal minimum and maximum sizes mean a fixed size, whatever the window flags say.
    return w.minimumSize() != w.maximumSize();
}

void SaveWindowPosition(const QWidget& w, TSettings& s)
{
    const bool max = w.isMaximized();
    // Written in both cases, so an earlier true is cleared once the window is back to normal.
    s.WriteBool(kMaximized, max);
    if (max) return;   // the normal place stays as it was saved before
    s.WriteInteger(kLeft, w.x());
    s.WriteInteger(kTop, w.y());
}

// The window manager's frame around w: known once it was on screen, else
// taken from a framed window of the program (the frame is the same for all).
static QMargins frameMargins(const QWidget& w)
{
    const auto margins = [](const QWidget* x) {
        const QRect f = x->frameGeometry(), g = x->geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    };
    QMargins m = margins(&w);
    if (!m.isNull()) return m;
    for (const QWidget* x : {w.parentWidget() ? w.parentWidget()->window() : nullptr, QApplication::activeWindow()})
        if (x && x != &w && x->isVisible() && !(m = margins(x)).isNull()) return m;
    return {};
}

void LoadWindowPosition(QWidget& w, const TSettings& s)
{
    // No place kept yet: the window opens where Qt puts it, a dialog centred
    // on its opener. Moving it to its own (0, 0) would pin it to the corner
    // and, under a window manager, put its title bar above the screen.
    if (s.ReadString(kLeft, QString()).isEmpty() && s.ReadString(kTop, QString()).isEmpty()) return;
    QPoint p(s.ReadInteger(kLeft, w.x()), s.ReadInteger(kTop, w.y()));
    // The place is the frame's corner; the whole frame must be on a screen
    // (a place saved on a monitor that is gone would leave it out of sight).
    const QScreen* scr = QGuiApplication::screenAt(p);
    if (!scr) scr = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (scr) {
        const QRect avail = scr->availableGeometry();
        const QMargins m = frameMargins(w);
        const int fw = w.width() + m.left() + m.right(), fh = w.height() + m.top() + m.bottom();
        p.setX(std::clamp(p.x(), avail.left(), std::max(avail.left(), avail.right() - std::min(fw, avail.width()) + 1)));
        p.setY(std::clamp(p.y(), avail.top(), std::max(avail.top(), avail.bottom() - std::min(fh, avail.height()) + 1)));
    }
    w.move(p);
}

void SaveWindowSize(const QWidget& w, TSettings& s)
{
    // A maximized size is not stored, so the last normal size survives for restoring.
    if (w.isMaximized() || !WindowIsSizeable(w)) return;
    s.WriteInteger(kWidth, w.width());
    s.WriteInteger(kHeight, w.height());
}

void LoadWindowSize(QWidget& w, const TSettings& s)
{
    if (w.isMaximized() || !WindowIsSizeable(w)) return;
    // nothing kept yet: the layout gives the size (a resize to the size the
    // window happens to have before its first show would stop that)
    if (s.ReadString(kWidth, QString()).isEmpty() && s.ReadString(kHeight, QString()).isEmpty()) return;
    w.resize(s.ReadInteger(kWidth, w.width()), s.ReadInteger(kHeight, w.height()));
}

// ---------------------------------------------------------------------------

TfrmBaseForm::TfrmBaseForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

TfrmBaseForm::~TfrmBaseForm()
{
    // Owned windows are still whole here (only this class's derived part is
    // gone), so their own SaveSettings overrides can run before Qt frees them.
    saveOwnedWindows();
    // Only a window still visible needs this; a hidden one passed through hideEvent. The derived
    // part is already destroyed, so just this class's version can run.
    if (isVisible() && m_settingsLoaded) TfrmBaseForm::SaveSettings();
}

// Goes depth first through the directly owned windows, so nested ones save before their owner.
// Here the call is virtual and reaches the derived overrides.
void TfrmBaseForm::saveOwnedWindows()
{
    for (TfrmBaseForm* w : findChildren<TfrmBaseForm*>(Qt::FindDirectChildrenOnly)) {
        w->saveOwnedWindows();
        if (w->isVisible() && w->m_settingsLoaded) w->SaveSettings();
    }
}

TXMLSettings* TfrmBaseForm::Settings()
{
    // a window of its own keeps its place in a section of its own: windows
    // sharing one would all open where the last one was closed
    if (!m_settings && g_appSettings) m_settings = g_appSettings->Section(SectionName());
    return m_settings.get();
}

void TfrmBaseForm::SetSettingsSection(const QString& path)
{
    m_settings = g_appSettings ? g_appSettings->Section(path) : nullptr;
    m_sectionGiven = true;
}

QString TfrmBaseForm::SectionName() const
{
    if (!objectName().isEmpty()) return objectName();
    QString n = QString::fromLatin1(metaObject()->className());
    // Without an object name the class name serves, less a leading T: TfrmCashList gives
    // "frmCashList".
    return n.startsWith(u'T') ? n.mid(1) : n;
}

void TfrmBaseForm::AdoptChild(TfrmBaseForm* child, const QString& section)
{
    if (child->parentWidget() != this) child->setParent(this, child->windowFlags());
    child->ensureCreated();
    if (!section.isEmpty()) {
        child->SetSettingsSection(section);
    } else {
        // under the opener's section when it was given one, else at the root
        const TXMLSettings* own = m_sectionGiven ? Settings() : nullptr;
        const QString base = own ? own->SectionPath() : QString();
        child->SetSettingsSection(base.isEmpty() ? child->SectionName() : base + u'\\' + child->SectionName());
    }
    child->LoadSettings();
}

void TfrmBaseForm::ensureCreated()
{
    if (m_created) return;
    // Set before the call, so a show or adoption from inside AfterCreate does not run it twice.
    m_created = true;
    AfterCreate();
}

void TfrmBaseForm::LoadSettings()
{
    // Set even when there are no settings, so setVisible does not try again on each show.
    m_settingsLoaded = true;
    TXMLSettings* s = Settings();
    if (!s || isMaximized()) return;
    // The normal place and size are set first so a maximized window still
    // knows them for when it is restored.
    if (KeepSize) LoadSize();
    if (KeepPosition) LoadPosition();
    if (s->ReadBool(kMaximized, false) && (windowFlags() & Qt::WindowMaximizeButtonHint) && WindowIsSizeable(*this)
        && !isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmBaseForm::SaveSettings()
{
    if (!Settings()) return;
    if (KeepSize) SaveSize();
    if (KeepPosition) SavePosition();
}

void TfrmBaseForm::SavePosition() { if (auto* s = Settings()) SaveWindowPosition(*this, *s); }
void TfrmBaseForm::LoadPosition() { if (auto* s = Settings()) LoadWindowPosition(*this, *s); }
void TfrmBaseForm::SaveSize() { if (auto* s = Settings()) SaveWindowSize(*this, *s); }
void TfrmBaseForm::LoadSize() { if (auto* s = Settings()) LoadWindowSize(*this, *s); }

bool TfrmBaseForm::CloseQuery(int) { return true; }

void TfrmBaseForm::ConfigurePopup(TNotifyPopup*, int) {}

TNotifyPopup* TfrmBaseForm::ShowNotice(int kind, const QString& text)
{
    auto* p = new TNotifyPopup(this);
    p->SetText(text);
    // The hook runs after the text is set and before the popup appears, so it can still change
    // either text or look.
    ConfigurePopup(p, kind);
    p->Popup();
    return p;
}

void TfrmBaseForm::CloseAndTerminate()
{
    // The timer is tied to this window and lapses if the window is destroyed first. Hiding goes
    // past CloseQuery, so nothing can refuse, but hideEvent still saves the settings.
    QTimer::singleShot(0, this, [this] {
        hide();
        deleteLater();
        QCoreApplication::quit();
    });
}

void TfrmBaseForm::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        ensureCreated();
        if (!m_settingsLoaded) LoadSettings();
        if (!m_shown) {
            m_shown = true;
            // Buttons with one icon get the house grey for their disabled look.
            for (QAbstractButton* b : findChildren<QAbstractButton*>())
                if (!b->icon().isNull()) AddDisabledGlyph(b);
            FirstShow();
        }
        if (!testAttribute(Qt::WA_Moved) && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) PlaceCentred();
    }
    QDialog::setVisible(visible);
}

void TfrmBaseForm::PlaceCentred()
{
    // the final size first: the layout's, or the one kept
    ensurePolished();
    if (layout()) layout()->activate();
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && (!owner->isVisible() || owner->isMinimized())) owner = nullptr;
    const QScreen* scr = owner ? owner->screen() : (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen());
    if (!scr) return;
    const QRect avail = scr->availableGeometry();
    // The frame is placed, not the client: a window manager asked for a
    // place keeps it, and the whole frame with its title bar must fit.
    const QMargins m = frameMargins(*this);
    QRect f(QPoint(0, 0), size().grownBy(m));
    f.moveCenter(CenterOnScreen || !owner ? avail.center() : owner->frameGeometry().center());
    f.moveLeft(std::clamp(f.left(), avail.left(), std::max(avail.left(), avail.right() - f.width() + 1)));
    f.moveTop(std::clamp(f.top(), avail.top(), std::max(avail.top(), avail.bottom() - f.height() + 1)));
    move(f.topLeft());
    m_placedSize = size();
}

void TfrmBaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // the layout may still settle on another size once the window is up: placed again with it
    if (!e->spontaneous() && m_placedSize.isValid())
        QMetaObject::invokeMethod(this, [this] {
            if (!m_placedSize.isValid()) return;
            m_placedSize = QSize();
            const QScreen* scr = screen();
            if (!scr || isMaximized()) return;
            const QRect avail = scr->availableGeometry(), f = frameGeometry();
            if (avail.contains(f)) return;
            move(std::clamp(f.left(), avail.left(), std::max(avail.left(), avail.right() - f.width() + 1)),
                 std::clamp(f.top(), avail.top(), std::max(avail.top(), avail.bottom() - f.height() + 1)));
        }, Qt::QueuedConnection);
    if (!e->spontaneous()) QMetaObject::invokeMethod(this, [this] { AfterShow(); }, Qt::QueuedConnection);
}

void TfrmBaseForm::hideEvent(QHideEvent* e)
{
    // Closing hides a window; that is when it is on screen for the last time.
    if (!e->spontaneous() && m_settingsLoaded && !isMinimized()) SaveSettings();
    QDialog::hideEvent(e);
}

// accept and reject both end here, as does the title bar's close button, which QDialog turns into
// reject. Returning early leaves a modal exec running.
void TfrmBaseForm::done(int result)
{
    if (!CloseQuery(result)) return;
    QDialog::done(result);
}

void TfrmBaseForm::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized() && OnMinimize) OnMinimize();
}

// With a combo's list open, Enter has to pick the item, so it does not move on. Buttons and
// multi-line editors are not listed and keep their own use of Enter.
bool TfrmBaseForm::EnterActsAsTab(const QWidget* w) const
{
    if (!w) return false;
    if (const auto* le = qobject_cast<const QLineEdit*>(w)) {
        // the line edit inside a spin box, date edit or editable combo
        if (const auto* combo = qobject_cast<const QComboBox*>(le->parentWidget())) return !combo->view()->isVisible();
        return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return !combo->view()->isVisible();
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QCheckBox*>(w)
        || qobject_cast<const QRadioButton*>(w);
}

void TfrmBaseForm::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out. Enter with Ctrl, Shift or
    // Alt does not match.
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && EnterActsAsTab(focusWidget())) {
        focusNextChild();
        e->accept();
        return;
    }
    // QDialog would reject the window on Esc, so for a non-modal one the key is held back from it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && !isModal() && !EscapeCloses) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
