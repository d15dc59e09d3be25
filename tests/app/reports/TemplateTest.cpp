// The template language of the printed documents.
#include "documents/RepTemplate.h"

#include <gtest/gtest.h>

namespace {

// Runs small literal templates through the expander and compares the text that comes out. The
// helper builds a context from plain hashes, so a test needs no database, and passes back both the
// result and the error text. The later tests cover refusal of broken structure, splitting into
// pages, and the document templates themselves.
QString expand(const QString& src, const QHash<QString, TRepValue>& vars,
               const QHash<QString, QList<TRepRow>>& datasets = {}, QString* error = nullptr)
{
    TTemplateContext ctx;
    // Returning nullopt keeps an unknown name apart from one set to an empty string: [UNKNOWN]
    // prints -not-set-. The hash is captured by reference, which holds because ctx does not
    // outlive this call.
    ctx.resolve = [&vars](const QString& n) -> std::optional<TRepValue> {
        auto it = vars.constFind(n);
        if (it == vars.constEnd()) return std::nullopt;
        return it.value();
    };
    ctx.datasets = datasets;
    return ExpandTemplate(src, ctx, error);
}

TEST(RepTemplate, ExpandsVariablesConditionsAndLists)
{
    // The true beside MARKUP lets its tags through as they are; NAME lacks it, so its < > & come
    // out escaped.
    const QHash<QString, TRepValue> vars = {
        {"NAME", {"<img src=x> & Co"}},
        {"MARKUP", {"<b>bold</b>", true}},
        {"FLAG", {"1"}},
        {"EMPTY", {""}},
        {"MULTI", {"a\nb"}},
    };
    const QHash<QString, QList<TRepRow>> ds = {
        {"ROWS", {TRepRow{{"A", {"x<1"}}}, TRepRow{{"A", {"y"}}}}},
    };
    struct Case { const char* src; const char* out; };
    // An unknown name prints -not-set- yet equals "" in a condition. In [[ROWS.A]] the outer
    // brackets are plain text, so two rows give [x&lt;1][y]. A list with no dataset gives no rows
    // and no error.
    const Case cases[] = {
        {"[NAME]", "&lt;img src=x&gt; &amp; Co"},
        {"[MARKUP]", "<b>bold</b>"},
        {"[UNKNOWN]", "-not-set-"},
        {"[MULTI]", "a<br>b"},
        {"a[b c] [1X]", "a[b c] [1X]"},
        {"<!--IF FLAG == \"1\"-->yes<!--ELSE-->no<!--ENDIF-->", "yes"},
        {"<!--IF FLAG != \"1\"-->yes<!--ELSE-->no<!--ENDIF-->", "no"},
        {"<!--IF UNKNOWN == \"\"-->unknown is empty<!--ENDIF-->", "unknown is empty"},
        {"<!--IF EMPTY-->set<!--ELSE-->empty<!--ENDIF-->|<!--IF FLAG-->set<!--ENDIF-->", "empty|set"},
        {"<!--IF FLAG == \"1\"--><!--IF EMPTY == \"\"-->in<!--ENDIF-->out<!--ENDIF-->", "inout"},
        {"<!--FOR ROWS-->[[ROWS.A]]<!--ENDFOR-->", "[x&lt;1][y]"},
        {"<!--FOR NONE-->row<!--ENDFOR-->end", "end"},
        {"<!-- an ordinary comment -->", "<!-- an ordinary comment -->"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.src), vars, ds), QString::fromUtf8(c.out)) << c.src;
}

TEST(RepTemplate, MalformedTemplatesAreRefused)
{
    const char* bad[] = {
        "<!--IF FLAG == \"1\"-->never closed",
        "<!--FOR ROWS-->never closed",
        "stray <!--ENDIF-->",
        "<!--IF FLAG == \"1-->broken quote<!--ENDIF-->",
    };
    // No variables or lists are passed, so the refusal has to come from the structure alone.
    for (const char* src : bad) {
        QString error;
        EXPECT_TRUE(expand(QString::fromUtf8(src), {}, {}, &error).isEmpty()) << src;
        EXPECT_FALSE(error.isEmpty()) << src;
    }
}

TEST(RepTemplate, PagesShareTheTextBeforeTheFirstPage)
{
    const auto pages = TemplatePages("<style/><!--PAGE one-->1<!--PAGE two-->2");
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].first, "one");
    EXPECT_EQ(pages[0].second, "<style/>1");
    EXPECT_EQ(pages[1].first, "two");
    EXPECT_EQ(pages[1].second, "<style/>2");
    // Without a page marker the whole text is one page.
    const auto single = TemplatePages("only");
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].second, "only");
}

TEST(RepTemplate, EveryDocumentHasATemplateThatParses)
{
    for (const char* key : {"REP_CONTRACT", "REP_CONTRACT1", "REP_CREDIT", "REP_LOANTICKET", "REP_LOANANNEX",
                            "REP_ADVANCE", "REP_PORDER", "REP_RORDER", "REP_QUITTANCE", "belejka", "invoice2007",
                            "REP_OG_SUM", "REP_CASHBALANCE"}) {
        const QString src = LoadTemplate(key);
        // An assertion here ends the test, so the keys after a missing template are not tried.
        ASSERT_FALSE(src.isEmpty()) << key;
        for (const auto& page : TemplatePages(src)) {
            QString error;
            EXPECT_FALSE(expand(page.second, {}, {}, &error).isEmpty()) << key << " " << error.toStdString();
        }
    }
}

}   // namespace
