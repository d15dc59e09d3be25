/*
 * Checks that XML goes in and out unchanged and that the archive around it is sound. Leaves runs
 * the reader over a document and flattens the root's children into text, so that a whole case
 * comes down to comparing two strings. It is used on handwritten documents, both good and bad, and
 * on what TXmlOut has just written. The archive test writes in pieces with TZipOut and then opens
 * the result with libzip, an independent reader, to compare the bytes.
 */
#include "exchange/XmlIn.h"
#include "exchange/XmlOut.h"
#include "exchange/ZipOut.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <zip.h>

namespace {

// The leaves of the root as "name=text" lines, or "error" when the reader refuses.
std::string Leaves(const QByteArray& xml)
{
    // QBuffer takes a pointer to an array it may change, hence the copy, which has to live as long
    // as the reader.
    QByteArray copy = xml;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    TXmlIn r(&b);
    std::string out, text;
    if (!r.readNextStartElement()) return "error";
    // The first call above entered the root, so this one steps through its children.
    // readElementText goes past the child's end tag, which leaves the reader ready for the next
    // sibling.
    while (r.readNextStartElement()) {
        const std::string name(r.name());
        r.readElementText(&text);
        out += name + "=" + r.decode(text).toStdString() + "\n";
    }
    // Reading on to the end matters: a second root or text after the root comes when the loop is
    // already done. On an error the leaves gathered so far are dropped, so "<r><A>1</A>" gives
    // "error" and not "A=1".
    if (r.hasError() || !r.readToEnd()) return "error";
    return out;
}

struct ReadCase {
    const char* what;
    QByteArray xml;
    std::string leaves;
};

TEST(XmlIn, ReadsWhatXmlAllowsAndRefusesTheRest)
{
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A few cases turn on fine points. A plain \r\n or \r becomes \n, but the reference &#13;
    // stays \r. Two brackets inside CDATA are text, since only "]]>" ends it. A child's text is
    // left out of its parent's, so a, <i>no</i>, b reads as "ab". A file that declares ISO-8859-1
    // is still expected to be read as Windows-1251.
    const QList<ReadCase> cases{
        {"plain", decl + "<r>\n  <A>1</A>\n  <B/>\n  <C>текст</C>\n</r>\n", "A=1\nB=\nC=текст\n"},
        {"escapes and references", decl + "<r><A>&amp;&lt;&gt;&quot;&apos;&#13;&#x41;&#1078;</A></r>", "A=&<>\"'\rAж\n"},
        {"line ends folded", decl + "<r><A>a\r\nb\rc</A></r>", "A=a\nb\nc\n"},
        {"cdata", decl + "<r><A><![CDATA[<b> & ]] ]]></A></r>", "A=<b> & ]] \n"},
        {"comments, instructions, attributes, children passed over",
         "<!-- x --><?pi a?><r k='v>'><A x=\"1\">a<!-- c --><i>no</i>b</A></r><!-- end -->", "A=ab\n"},
        {"no declaration, a byte order mark", "\xEF\xBB\xBF<r><A>й</A></r>", "A=й\n"},
        {"an older file's Windows-1251 bytes", "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<r><A>\xC8\xE2\xE0\xED</A></r>\r\n",
         "A=Иван\n"},
        {"a DTD", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><A>&e;</A></r>", "error"},
        {"another entity", decl + "<r><A>&nbsp;</A></r>", "error"},
        {"a character reference XML does not allow", decl + "<r><A>&#1;</A></r>", "error"},
        {"a control character", decl + "<r><A>a\x01</A></r>", "error"},
        {"a tag that closes another", decl + "<r><A>1</B></r>", "error"},
        {"an early end", decl + "<r><A>1</A>", "error"},
        {"a second root", decl + "<r/><r/>", "error"},
        {"text after the root", decl + "<r/>x", "error"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><r/>", "error"},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(Leaves(c.xml), c.leaves) << c.what;
}

// What the writer writes the reader reads back as it was, every text.
TEST(XmlIn, ReadsBackWhatTheWriterWrites)
{
    // Chosen for what is easily lost: markup characters, "]]>", a tab, a character outside the
    // 16-bit range, and spaces at both ends. The \r\n comes back whole only if the writer puts \r
    // as a reference, because the reader folds plain line ends.
    const QStringList texts{QStringLiteral("Пръстен & верижка <злато> \"18\" 'к' ]]> край\r\nвтори ред\tтаб"),
                            QStringLiteral("ул. \"Шипка\" & <7>"), QString::fromUtf8("\xF0\x9F\x92\x8D пръстен"),
                            QStringLiteral("  интервали  ")};
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    {
        TXmlOut w(&b);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("r"));
        const TXmlOut::Tag t = TXmlOut::MakeTag(QStringLiteral("T"));
        for (const QString& s : texts) w.writeLeaf(t, s + QChar(0x01) + QChar(0xFFFE));   // what XML cannot carry is dropped
        w.writeEndDocument();
        ASSERT_FALSE(w.hasError());
    }
    std::string expected;
    // Built from the texts without the two added characters, so one that slipped through would
    // break the comparison.
    for (const QString& s : texts) expected += "T=" + s.toStdString() + "\n";
    EXPECT_EQ(Leaves(b.data()), expected);
}

// The streamed archive opens with libzip's checks and holds the bytes given.
TEST(ZipOut, OneDeflatedEntryAndTheComment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QByteArray data;
    // Rows of 14 characters plus the digits make 3,888,890 bytes, so the loop below writes 39
    // pieces, the last one of 88,890 bytes. An entry put together from many writes is what is
    // being tried.
    for (int i = 0; i < 200000; ++i) data += "<LOAN>" + QByteArray::number(i) + "</LOAN>\n";
    {
        TZipOut z(path, "data.xml", 1);
        ASSERT_TRUE(z.isOpen());
        for (qsizetype at = 0; at < data.size(); at += 100000) ASSERT_TRUE(z.write(data.constData() + at, std::min<qsizetype>(100000, data.size() - at)));
        ASSERT_TRUE(z.finish("KORVINA-HMAC-SHA256:00ff"));
    }
    int err = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's own records with each other and refuse to
    // open it if they disagree.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(z, nullptr) << err;
    ASSERT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_STREQ(zip_get_name(z, 0, 0), "data.xml");
    int len = 0;
    EXPECT_EQ(QByteArray(zip_get_archive_comment(z, &len, 0)), QByteArray("KORVINA-HMAC-SHA256:00ff"));
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    // The rows differ only in their number, so they must shrink to less than a third; an entry
    // merely stored would fail here.
    EXPECT_LT(st.comp_size, st.size / 3);
    QByteArray back(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zip_fread(f, back.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    // Closes the archive without writing anything back, as it was opened only for reading.
    zip_discard(z);
    EXPECT_EQ(back, data);
}

} // namespace
