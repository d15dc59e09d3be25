/*
 * Builds the frame that derived dialogs fill: an empty content widget above a button row, whose
 * two buttons end the dialog through QDialog's accept() and reject().
 */
#include "YesNoDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmYesNo::TfrmYesNo(QWidget* parent) : TfrmBaseForm(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    KeepSize = false;
    EscapeCloses = true;

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отказ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnOK, btnCancel}) b->setMinimumWidth(90);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_buttons = new QHBoxLayout;
    // The stretch comes first and pushes the buttons to the right; a button that a derived dialog
    // inserts at index 0 lands left of it.
    m_buttons->addStretch();
    m_buttons->addWidget(btnOK);
    m_buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    // Extra height goes to the content, which alone has a stretch factor.
    main->addWidget(m_content, 1);
    main->addLayout(m_buttons);
}
