#pragma once
#include "BaseForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseDM;

// "Настройка на права за достъп": the rights tree of the protected zones
// (zone mode) or of a user (user mode). Changing rights takes an
// administrator; a user's own rights take the administrator's password again.
class TfrmSecuritySettings : public TfrmBaseForm {
    Q_OBJECT
public:
    explicit TfrmSecuritySettings(TBaseDM* dm, QWidget* parent = nullptr);

    QComboBox* cbModel;
    QPushButton* btnSetModel;
    QGroupBox* gbZones;
    QGroupBox* gbUsers;
    QTreeWidget* tvZones;
    QTreeWidget* tvRights;
    QTreeWidget* lvUsers;
    QPushButton* btnSaveZones;
    QPushButton* btnSaveUser;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QComboBox* cbTemplates;
    QLabel* lblNotSaved;
    QPushButton* btnExit;

    bool UserModeShown() const { return m_userMode; }
    QTreeWidgetItem* ItemNode(int itemId) const;   // in the visible tree
    void Toggle(QTreeWidgetItem* node);
    // Saves the visible tree; false when refused or cancelled.
    bool SaveZones();
    bool SaveUser();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTreeWidget* tree() const;
    void buildTree(int userId);
    void addChildren(QTreeWidget* tree, QTreeWidgetItem* parent, int parentId);
    void fillUsers();
    bool applyTo(int userId);
    int selectedUser() const;

    TBaseDM* m_dm;
    bool m_userMode = false;
};
