#pragma once
#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class TSettings;
class TXMLSettings;
class TNotifyPopup;

// The workstation settings file every window keeps its place in. The program
// sets it once at start (before the first window); without it windows simply
// remember nothing.
void SetAppSettings(TXMLSettings* settings);
TXMLSettings* AppSettings();

// Place and size of any top-level widget under a settings section
// ("Maximized", "posLeft", "posTop", "sizeWidth", "sizeHeight"). Used by the
// base window; a QMainWindow can use them directly.
void SaveWindowPosition(const QWidget& w, TSettings& s);
void LoadWindowPosition(QWidget& w, const TSettings& s);
void SaveWindowSize(const QWidget& w, TSettings& s);
void LoadWindowSize(QWidget& w, const TSettings& s);
bool WindowIsSizeable(const QWidget& w);

// The base of every window and dialog. It remembers its place and size in its
// settings section, makes Enter move to the next field, and gives derived
// windows a fixed set of hooks. A QDialog so that any window can be shown
// modally (exec) as well as on its own (show).
//
// Derived windows set their objectName ("frmCashList") in the constructor:
// it names the settings section of a window opened with OpenChild.
class TfrmBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBaseForm(QWidget* parent = nullptr);
    ~TfrmBaseForm() override;

    // Creates a window owned by this one (it stays above its opener), gives it
    // the section of this window followed by its SectionName() and loads its
    // settings at once. T's constructor takes the given arguments and the
    // parent last.
    template <class T, class... A>
    T* OpenChild(A&&... args)
    {
        T* w = new T(std::forward<A>(args)..., this);
        AdoptChild(w);
        return w;
    }
    // The same for a window already made; section is a full path from the root
    // of the settings file ("lists"), empty for the default.
    void AdoptChild(TfrmBaseForm* child, const QString& section = QString());

    // The settings section of this window (its SectionName() under the root
    // unless OpenChild or SetSettingsSection gave another); nullptr when the
    // program has no settings file.
    TXMLSettings* Settings();
    void SetSettingsSection(const QString& path);

    bool KeepPosition = true;
    bool KeepSize = true;
    // Opens centred on the screen (not on the opener) when it has no saved place.
    bool CenterOnScreen = false;
    // Puts the window's frame centred on its opener (on the screen when it
    // has none, or CenterOnScreen), whole on the screen. Done at a show when
    // the window has no place of its own yet.
    void PlaceCentred();

    // Shows a notice sliding up at the bottom right of this window; it closes
    // by itself. The kind is handed to ConfigurePopup.
    TNotifyPopup* ShowNotice(int kind, const QString& text);

    // Closes this window and ends the program once control is back in the event loop.
    void CloseAndTerminate();

    // Called after the window is minimized (Delphi's on-minimize handler).
    std::function<void()> OnMinimize;

    bool SettingsLoaded() const { return m_settingsLoaded; }

    // Hooks (override as needed; call the base where it does something).
    virtual void LoadSettings();
    virtual void SaveSettings();

protected:
    virtual void SavePosition();
    virtual void LoadPosition();
    virtual void SaveSize();
    virtual void LoadSize();
    // Runs once, after the constructors of the most derived class: when the
    // window is adopted by OpenChild, or at its first show, whichever is first.
    // Base classes use it to apply options that derived constructors set.
    virtual void AfterCreate() {}
    // Runs once the window is on screen, after every show (queued).
    virtual void AfterShow() {}
    // Runs at the first show only, before the window appears.
    virtual void FirstShow() {}
    // The name of this window's section under its opener's section.
    virtual QString SectionName() const;
    // Asked before the window closes with the given result (accept, reject,
    // Esc, the title bar's close button); false keeps it open.
    virtual bool CloseQuery(int result);
    // Lets the window style a notice before it is shown (image, colours, time).
    virtual void ConfigurePopup(TNotifyPopup* popup, int kind);

    // Esc closes the window (as Cancel) when it is modal or this is set.
    bool EscapeCloses = false;

    // Whether Enter in the focused control moves the focus on, as Tab does.
    virtual bool EnterActsAsTab(const QWidget* focused) const;

    void setVisible(bool visible) override;
    void done(int result) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ensureCreated();
    void saveOwnedWindows();

    std::unique_ptr<TXMLSettings> m_settings;
    bool m_created = false;
    bool m_settingsLoaded = false;
    bool m_shown = false;
    bool m_sectionGiven = false;
    QSize m_placedSize;   // the size PlaceCentred placed the window with, until it is shown
};
