#pragma once
#include <QDate>
#include <QString>

class QWidget;
class Tdm;

// A payout never takes the till below zero unasked: before the unit of work
// of a loan, an additional loan, a withdrawal, an expense or a pay-out opens,
// the operator is told what the till holds and may stop there.
namespace TillCheck {

// The question asked when paying `payout` out of `till` leaves less than
// nothing (compared in stotinki); empty when the till covers it.
QString ShortQuestion(double till, double payout);

// Today's till by the books, in the shop's currency.
double TillNow(Tdm& dm);

// Asks the question when today's till does not cover `payout`; true to go on
// (covered, or answered "Да").
bool ConfirmPayout(Tdm& dm, double payout);

} // namespace TillCheck
