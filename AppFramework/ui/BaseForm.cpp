/*
 * Gives windows a remembered place and size, keyboard handling and a fixed order of hooks. A
 * window gets its settings section from AdoptChild or falls back to the root section, loads it
 * once when adopted or first shown, and saves when it is hidden or destroyed while visible.
 * Closing through done asks CloseQuery first. The free functions do the actual reading and writing
 * of geometry, so other top-level widgets can use them too.
 */
#include "BaseForm.h"
#include "ImageUtils.h"
#include "NotifyPopup.h"
#include "XMLSettings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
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

void LoadWindowPosition(QWidget& w, const TSettings& s)
{
    QPoint p(s.ReadInteger(kLeft, w.x()), s.ReadInteger(kTop, w.y()));
    // A place saved on a monitor that is gone would leave the window out of sight.
    const QScreen* scr = QGuiApplication::screenAt(p);
    if (!scr) scr = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (scr) {
        const QRect avail = scr->availableGeometry();
        // On a screen from 0 to 1919, a window 800 wide may start at 1120 at most, so a saved 1500
        // becomes 1120. For a window wider than the screen the limit falls to the left edge. The
        // current width is used, so the size must be loaded before the position.
        p.setX(std::clamp(p.x(), avail.left(), std::max(avail.left(), avail.right() - std::min(w.width(), avail.width()) + 1)));
        p.setY(std::clamp(p.y(), avail.top(), std::max(avail.top(), avail.bottom() - std::min(w.height(), avail.height()) + 1)));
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

// The window owns the returned section. SetSettingsSection replaces it, so do not keep the pointer
// across that call.
TXMLSettings* TfrmBaseForm::Settings()
{
    if (!m_settings && g_appSettings) m_settings = g_appSettings->Section(QString());
    return m_settings.get();
}

void TfrmBaseForm::SetSettingsSection(const QString& path)
{
    m_settings = g_appSettings ? g_appSettings->Section(path) : nullptr;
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
    // The flags are passed on because setParent without them would turn the window into an
    // embedded child widget.
    if (child->parentWidget() != this) child->setParent(this, child->windowFlags());
    // AfterCreate has to run before loading, since it may set options that LoadSettings reads,
    // such as KeepSize.
    child->ensureCreated();
    if (!section.isEmpty()) {
        child->SetSettingsSection(section);
    } else {
        const TXMLSettings* own = Settings();
        const QString base = own ? own->SectionPath() : QString();
        // Under a section "lists" the child gets "lists\frmCashList"; under the root it gets just
        // "frmCashList".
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
    // Only the change from hidden to shown prepares the window. The order matters: creation hook,
    // settings, first-show work, then centring, which needs the final size.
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
        // Qt sets WA_Moved once move has been called, so a window that LoadPosition has placed is
        // not centred.
        if (CenterOnScreen && !testAttribute(Qt::WA_Moved)) {
            const QScreen* scr = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
            if (scr) {
                // A window never given a size is fitted to its content first; otherwise the centre
                // would be worked out from a provisional size.
                if (!testAttribute(Qt::WA_Resized)) adjustSize();
                QRect r = frameGeometry();
                r.moveCenter(scr->availableGeometry().center());
                move(r.topLeft());
            }
        }
    }
    QDialog::setVisible(visible);
}

void TfrmBaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Queued, so AfterShow runs from the event loop after the current show handling, and not at
    // all if the window is destroyed before then.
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
