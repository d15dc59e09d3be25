#pragma once
// The blank contract: a pawn ticket filled in without storing a contract.
// Pure code: the full-term charges and the printed values, every empty value
// printed as a dotted line for handwriting.

#include "documents/ContractDocuments.h"
#include "money/Tariffs.h"

#include <QDate>
#include <QString>
#include <optional>

// " . " repeated until the text is at least 2 × width characters; a text
// that is not blank comes back as it is.
QString DottedOrText(const QString& text, int width);

struct TBlankSlot {
    std::optional<double> rate;   // empty: not typed
    int way = 0;
    std::optional<double> amount; // the amount to print (typed or copied)
};

struct TBlankContract {
    QString CLIENT_NAME, CLIENT_EGN, CLIENT_CITY, CLIENT_ADDRESS, CLIENT_PHONE, CLIENT_PASS_NO, CLIENT_PASS_ISSUER,
        CLIENT_PASS_CITY;
    std::optional<QDate> CLIENT_PASS_DATE;
    QString ITEM_DESCRIPTION;
    // the pledge as the entry window takes it: its kind ("Друго" at first),
    // brand and technics fields, vehicle fields, condition and storage place
    int ITEM_TYPE = 3;
    QString ITEM_BRAND, ITEM_MODEL, ITEM_YEAR, ITEM_SERNUM;
    QString AUTO_REGNO, AUTO_CHASSISNO, AUTO_MOTORNO, AUTO_LOAD, AUTO_TIRES, AUTO_MILEAGE;
    QString ITEM_STATUS, STORAGE_INFO;
    // the number the next contract would get (proposed, never drawn: nothing is stored)
    std::optional<int> CONTRACT_NO;
    std::optional<double> LOAN;
    std::optional<int> CONTRACT_TERM;
    std::optional<int> OWN_AFTER_DAYS;
    QDateTime CONTRACT_TIME;
    TBlankSlot charges[3];
    // slot 4, the overdue fee: its rate and way print; for the term itself it is 0
    TBlankSlot penalty;
    std::optional<double> SUM_TOTAL;
};

// The full-term charge of slot k (0..2) with its minimum from the settings
// (0 when the rate is not above 0); empty while loan, rate or term is missing.
std::optional<double> BlankSlotCharge(const TBlankContract& b, int k, const TMinInterestSettings& minimums);
// The loan plus the slot amounts; empty when that is not above 0.001.
std::optional<double> BlankTotal(const TBlankContract& b);
// The due date: contract date + term.
std::optional<QDate> BlankEnd(const TBlankContract& b);

// The values of the printed ticket, names under "CONTRACT::".
TBoard BlankBoard(const TBlankContract& b, const TMinInterestSettings& minimums);
