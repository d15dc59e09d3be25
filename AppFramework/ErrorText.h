#pragma once
#include <QString>
#include <exception>

class FbError;

// What the operator is told about an error: a lead text in Bulgarian that
// says what happened and what to do, and the engine's own words for the
// details (support needs those, the operator rarely does).
enum class TErrorKind {
    Other,              // no better words than the error's own
    DatabaseInUse,      // another program holds the database file
    ReadOnly,           // the database file or its folder cannot be written
    Damaged,            // the database file is not a sound database
    ServerUnreachable,  // the database server cannot be reached
    ConnectionLost,     // the connection broke or the server shut down
    WrongPassword,      // the server refused the user name or password
    Duplicate,          // a unique key or index refused the value
    TooLong,            // a text longer than its field
    RowLocked,          // another workstation changes the same row
    RowDeleted,         // the row being saved was deleted meanwhile
    UsedElsewhere,      // a foreign key keeps the row
    Invalid,            // a check, not-null or domain rule refused the value
    RuleOfDatabase,     // a procedure of the database refused with its own text
};

struct TErrorReport {
    TErrorKind kind = TErrorKind::Other;
    QString lead;
    QString details;
};

TErrorKind ClassifyError(const FbError& e);
TErrorReport DescribeError(const FbError& e);
TErrorReport DescribeError(const std::exception& e);
// For catch (...): an exception that is not a std::exception.
TErrorReport DescribeUnknownError();

// Appends the report to the error log (context first, details after).
void LogError(const TErrorReport& report, const QString& context = {});

// Describes the error, appends it to the error log and shows it through
// Messages().errorReport. context, when given, goes before the lead (what
// the program was doing); caption, when given, replaces the box's title.
void ReportError(const std::exception& e, const QString& context = {}, const QString& caption = {});
void ReportError(const TErrorReport& report, const QString& context = {}, const QString& caption = {});
