#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// The document templates: HTML (the subset QTextDocument draws) with
//   [NAME]                      a variable, HTML-escaped unless the service built it as markup
//   [DATASET.FIELD]             a field of the current row inside a FOR block
//   <!--IF NAME == "v"-->  <!--IF NAME != "v"-->  <!--ELSE-->  <!--ENDIF-->
//   <!--FOR DATASET--> ... <!--ENDFOR-->
//   <!--PAGE name-->            starts a named page of the template
// The format is described for template writers in docs/templates.md.

struct TRepValue {
    QString text;
    bool html = false;   // true only for markup the service itself builds
};

using TRepRow = QHash<QString, TRepValue>;

struct TTemplateContext {
    // A variable's value; nullopt when nobody knows it.
    std::function<std::optional<TRepValue>(const QString&)> resolve;
    QHash<QString, QList<TRepRow>> datasets;
};

// What an unknown variable prints.
inline constexpr const char* kNotSet = "-not-set-";

// The source of a template compiled into the program (":/templates/<name>.html");
// empty when there is none.
QString LoadTemplate(const QString& name);

// The named pages of a template, in order; text before the first PAGE
// marker is shared by every page (a style sheet, for example).
QList<QPair<QString, QString>> TemplatePages(const QString& source);

// Expands the conditions, lists and variables. A malformed template
// (unclosed block) gives an empty text and the reason in *error.
QString ExpandTemplate(const QString& source, const TTemplateContext& ctx, QString* error = nullptr);

// A value typed by a user, made safe for the templates: escaped, line breaks kept.
QString EscapeValue(const QString& text);
