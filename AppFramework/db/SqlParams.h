#pragma once
#include <QString>
#include <QStringList>

// Turns ":NAME" parameters of a statement text into positional "?" markers.
// Quoted texts, quoted names and comments are left alone, so a colon inside a
// string literal is never taken for a parameter.
struct ParsedSql {
    QString sql;          // text with every parameter as "?"
    QStringList names;    // one entry per "?", upper case; empty for a plain "?"
};

ParsedSql parseSqlParams(const QString& text);
