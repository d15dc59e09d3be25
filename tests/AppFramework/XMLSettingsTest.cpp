#include "SecretBox.h"
#include "XMLSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key folder is shared by the whole process, so each test points it into its own
        // temporary folder; otherwise the key of an earlier test would be used.
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        file = dir.filePath(QStringLiteral("korvina.xdb"));
    }
    // Gives the bytes as they lie on disk, without the settings parser, so a test can see what is
    // readable there. A file that cannot be opened gives an empty array.
    QByteArray fileBytes() const
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void writeFile(const QByteArray& bytes) const
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QTemporaryDir dir;
    QString file;
};

TEST_F(Settings, PartialPathsReadDefaultsAndWritesCreateThem)
{
    TXMLSettings s(file);
    EXPECT_FALSE(s.LoadedFromFile());
    s.WriteString(QStringLiteral("db_server\\host"), QStringLiteral("сървър"));
    // host holds a value and has nothing below it, so a path going deeper reads as the default
    // instead of failing.
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\host\\deeper"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\user"), QStringLiteral("SYSDBA")), QStringLiteral("SYSDBA"));
    s.WriteInteger(QStringLiteral("a\\b\\c"), 42);
    s.WriteBool(QStringLiteral("AutoBackup"), true);
    s.WriteString(QStringLiteral("NotANumber"), QStringLiteral("12x"));
    ASSERT_TRUE(s.Save());

    TXMLSettings again(file);
    EXPECT_TRUE(again.LoadedFromFile());
    EXPECT_EQ(again.ReadString(QStringLiteral("db_server\\host"), QString()), QStringLiteral("сървър"));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("a\\b\\c"), 0), 42);
    EXPECT_TRUE(again.ReadBool(QStringLiteral("AutoBackup"), false));
    // 12x is not taken as 12: text that is not a whole number gives the default.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("NotANumber"), 7), 7);
    EXPECT_TRUE(fileBytes().contains("<dataroot>"));
}

TEST_F(Settings, SectionsAndInheritedReads)
{
    TXMLSettings s(file);
    s.WriteString(QStringLiteral("Color"), QStringLiteral("root"));
    auto win = s.Section(QStringLiteral("frmContracts"));
    auto grid = win->Section(QStringLiteral("grid"));
    win->WriteString(QStringLiteral("Maximized"), QStringLiteral("1"));
    EXPECT_EQ(s.ReadString(QStringLiteral("frmContracts\\Maximized"), QString()), QStringLiteral("1"));
    // An inherited read climbs from grid to frmContracts to the root and takes the first value
    // found: Maximized comes from the parent, Color from the root, and Nothing falls back to the
    // default.
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Maximized"), QString()), QStringLiteral("1"));
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Color"), QString()), QStringLiteral("root"));
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Nothing"), QStringLiteral("n")), QStringLiteral("n"));
    EXPECT_FALSE(s.SectionExists(QStringLiteral("frmX")));
    // The section lies under settings here, and SectionExists() finds it by its own name all the
    // same.
    s.WriteString(QStringLiteral("settings\\frmX\\a"), QStringLiteral("1"));
    EXPECT_TRUE(s.SectionExists(QStringLiteral("frmX")));
}

TEST_F(Settings, ReadOnlyFileIsNeverOverwritten)
{
    writeFile("<?xml version=\"1.0\"?><dataroot><x>1</x></dataroot>");
    QFile::setPermissions(file, QFile::ReadOwner);
    TXMLSettings s(file);
    s.WriteString(QStringLiteral("x"), QStringLiteral("2"));
    // The plain call reports the refusal by its result, while Save(true) throws. In both cases the
    // old value must stay in the file.
    EXPECT_FALSE(s.Save());
    EXPECT_THROW(s.Save(true), std::runtime_error);
    EXPECT_TRUE(fileBytes().contains("<x>1</x>"));
}

// Builds a document with exactly depth levels. The root counts as the first, so the loops start at
// 1 and add depth - 1 elements.
QByteArray nested(int depth)
{
    QByteArray b = "<?xml version=\"1.0\"?><dataroot>";
    for (int i = 1; i < depth; ++i) b += "<a>";
    for (int i = 1; i < depth; ++i) b += "</a>";
    return b + "</dataroot>";
}

struct DamagedCase {
    const char* name;
    std::function<void(const QString& file)> make;
    bool copyKept;   // a folder or such cannot be copied and stays where it is
};

TEST_F(Settings, DamagedFileIsKeptAsBadAndNeverOverwritten)
{
    // Returns a function that keeps its own copy of the bytes, since it runs later, when the table
    // is walked.
    const auto bytes = [](QByteArray b) {
        return [b](const QString& file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b);
        };
    };
    // A good file from which two cases are made. Cutting 12 characters removes the 11 of the
    // closing root tag and the bracket before it.
    const QByteArray good = "<?xml version=\"1.0\"?><dataroot><db_server><network>1</network>"
                            "<host>srv</host></db_server></dataroot>";
    // Some entries are well-formed XML and are refused for another reason: a foreign root, a
    // document type, too many levels, or size. The size case only adds blanks after a good
    // document, so nothing but its length can be at fault.
    const DamagedCase cases[] = {
        {"truncated", bytes(good.left(good.size() - 12)), true},
        {"not xml", bytes("this is <not xml"), true},
        {"empty", bytes(""), true},
        {"blanks only", bytes("  \n "), true},
        {"wrong root", bytes("<?xml version=\"1.0\"?><other/>"), true},
        {"doctype", bytes("<!DOCTYPE dataroot [<!ENTITY a \"aaaa\">]><dataroot>&a;</dataroot>"), true},
        {"65 levels", bytes(nested(TXMLSettings::kMaxDepth + 1)), true},
        {"5000 levels", bytes(nested(5000)), true},
        {"100000 levels", bytes(nested(100000)), true},
        {"over the size cap", bytes(good + QByteArray(TXMLSettings::kMaxFileSize, ' ')), true},
        {"folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString f = d.filePath(QStringLiteral("korvina.xdb"));
        c.make(f);
        QFile orig(f);
        // Read before the settings object exists, so that the later comparisons are with the
        // untouched file. A folder cannot be opened this way and gives an empty array.
        const QByteArray before = orig.open(QIODevice::ReadOnly) ? orig.readAll() : QByteArray();
        orig.close();

        TXMLSettings s(f);
        EXPECT_TRUE(s.LoadFailed());
        EXPECT_FALSE(s.LoadedFromFile());
        EXPECT_FALSE(s.LoadError().isEmpty());
        // defaults are what is read; nothing is written over the file
        EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\network"), QStringLiteral("0")), QStringLiteral("0"));
        // Writing works in memory even now; it is saving that is refused.
        s.WriteString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_FALSE(s.Save());
        EXPECT_THROW(s.Save(true), std::runtime_error);
        if (c.copyKept) {
            EXPECT_EQ(s.BadCopyPath(), f + QStringLiteral(".bad"));
            QFile bad(s.BadCopyPath());
            ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, so a mismatch does not print the contents, which can be
            // as large as the size cap.
            EXPECT_TRUE(bad.readAll() == before);
            QFile again(f);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            // The bad file is copied, not moved: the original must still be there with the same
            // bytes.
            EXPECT_TRUE(again.readAll() == before);
            EXPECT_TRUE(s.LoadFailureMessage().contains(s.BadCopyPath()));
        } else {
            EXPECT_TRUE(s.BadCopyPath().isEmpty());
            EXPECT_TRUE(QFileInfo(f).isDir());
        }
        EXPECT_TRUE(s.LoadFailureMessage().contains(f));
    }
}

TEST_F(Settings, DepthUpToTheLimitStillLoads)
{
    // The other side of the limit from the damaged case that is one level deeper.
    writeFile(nested(TXMLSettings::kMaxDepth));
    TXMLSettings s(file);
    EXPECT_TRUE(s.LoadedFromFile());
    EXPECT_FALSE(s.LoadFailed());
}

TEST_F(Settings, AnOlderBadCopyIsNeverOverwrittenAndTheSameDamageIsKeptOnce)
{
    // The name .bad is already taken by different contents, so the new copy must go to .2.bad.
    QFile older(file + QStringLiteral(".bad"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older damage");
    older.close();
    writeFile("<dataroot><x>");
    {
        TXMLSettings s(file);
        EXPECT_EQ(s.BadCopyPath(), file + QStringLiteral(".2.bad"));
    }
    {
        TXMLSettings s(file);   // the next start with the same file makes no new copy
        // The existing copies are compared with the file and an equal one is used again; otherwise
        // every start would add another copy.
        EXPECT_EQ(s.BadCopyPath(), file + QStringLiteral(".2.bad"));
    }
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".3.bad")));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older damage"));
}

TEST_F(Settings, PasswordsAreStoredProtected)
{
    {
        TXMLSettings s(file);
        // Both values are given and read back in plain form; sealing happens inside the settings
        // object, for a path in a section as well as for a name at the root.
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("таен'пароль"));
        s.WriteString(QStringLiteral("SMTP_pass"), QStringLiteral("smtp-secret"));
        ASSERT_TRUE(s.Save());
    }
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("smtp-secret"));
    // Only the first part of the password is searched for, so the apostrophe, which XML may write
    // differently, cannot hide a match.
    EXPECT_FALSE(bytes.contains(QStringLiteral("таен").toUtf8()));
    TXMLSettings s(file);
    // The apostrophe comes back: settings keep a password exactly as it was given.
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("таен'пароль"));
    EXPECT_EQ(s.ReadString(QStringLiteral("SMTP_pass"), QString()), QStringLiteral("smtp-secret"));
    const QFileInfo key(SecretBox::keyFolder() + QStringLiteral("/secret.key"));
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(Settings, PlainPasswordOfAnOldFileIsReadAndWrittenBackProtected)
{
    writeFile("<?xml version=\"1.0\"?><dataroot><db_server><pass>oldplain</pass></db_server>"
              "<BRANCH_KEY>oldbranchkey</BRANCH_KEY></dataroot>");
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("oldplain"));
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(fileBytes().contains("oldplain"));
    EXPECT_FALSE(fileBytes().contains("oldbranchkey"));
    TXMLSettings again(file);
    EXPECT_EQ(again.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("oldplain"));
    EXPECT_EQ(again.ReadString(QStringLiteral("BRANCH_KEY"), QString()), QStringLiteral("oldbranchkey"));
}

TEST_F(Settings, ProtectedValueWithAnotherKeyReadsAsDefault)
{
    {
        TXMLSettings s(file);
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("x"));
        s.Save();
    }
    // The new folder does not hold the key that sealed the value, so the value cannot be opened
    // and the read falls back to the default instead of giving the sealed text.
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("otherkeys")));
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

} // namespace

namespace {

// The file must be well-formed for a strict reader, not only for our own.
bool strictlyWellFormed(const QByteArray& bytes)
{
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) r.readNext();
    return !r.hasError();
}

} // namespace

TEST_F(Settings, AnyKeyAndAnyValueIsWrittenReadablyAndReadBackTheSame)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("grid_layout_v2(Grid)"), QStringLiteral("1;2;3")},
        {QStringLiteral("frmContracts\\grid_layout_v2(grdContracts)"), QStringLiteral("a")},
        {QStringLiteral("1starts with a digit"), QStringLiteral("x")},
        {QStringLiteral("две думи на кирилица"), QStringLiteral("стойност")},
        {QStringLiteral("a<b>&\"c'"), QStringLiteral("<value> & \"quotes\"")},
        {QStringLiteral("literal_x0028_escape"), QStringLiteral("kept apart from \"(\"")},
        {QStringLiteral("xml:colon"), QStringLiteral("c")},
        {QStringLiteral("control"), QStringLiteral("a\x01" "b\x1F" "c")},
        {QStringLiteral("line ends"), QStringLiteral("first\r\nsecond\rthird\n")},
        {QStringLiteral("blanks"), QStringLiteral("   ")},
        {QStringLiteral("edges"), QStringLiteral("  padded  ")},
        {QStringLiteral("empty"), QString()},
    };
    {
        TXMLSettings s(file);
        for (const auto& [k, v] : cases) s.WriteString(k, v);
        auto section = s.Section(QStringLiteral("frm(Section)"));
        section->WriteString(QStringLiteral("inner(key)"), QStringLiteral("deep"));
        ASSERT_TRUE(s.Save());
    }
    EXPECT_TRUE(strictlyWellFormed(fileBytes())) << fileBytes().constData();
    EXPECT_FALSE(fileBytes().contains("<grid_layout_v2(")) << "a name with a bracket is not XML";
    TXMLSettings again(file);
    ASSERT_TRUE(again.LoadedFromFile());
    EXPECT_FALSE(again.Repaired());
    for (const auto& [k, v] : cases) EXPECT_EQ(again.ReadString(k, QStringLiteral("?")), v) << k.toStdString();
    EXPECT_TRUE(again.KeyExists(QStringLiteral("grid_layout_v2(Grid)")));
    EXPECT_EQ(again.Section(QStringLiteral("frm(Section)"))->ReadString(QStringLiteral("inner(key)"), QString()), QStringLiteral("deep"));
    EXPECT_EQ(again.Section(QStringLiteral("frm(Section)"))->ReadStringInherited(QStringLiteral("edges"), QString()),
              QStringLiteral("  padded  "));
    // names that were valid keep the form earlier files have
    EXPECT_TRUE(fileBytes().contains("<empty"));
    EXPECT_EQ(TXMLSettings::ElementName(QStringLiteral("db_server")), QStringLiteral("db_server"));
    EXPECT_EQ(TXMLSettings::ElementName(QStringLiteral("grid_layout_v2(Grid)")), QStringLiteral("grid_layout_v2_x0028_Grid_x0029_"));
}

TEST_F(Settings, AFileWithUnreadableNamesIsRepairedKeepingEveryOtherValue)
{
    // what a version that wrote names as they came left behind
    writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataroot>\n"
              " <db_server><network>1</network><host>srv</host></db_server>\n"
              " <settings><frmContracts><Maximized>1</Maximized>"
              "<grid_layout_v2(grdContracts)>v2;ID:60;NAME:120</grid_layout_v2(grdContracts)>"
              "<grid_layout_version>2</grid_layout_version></frmContracts>\n"
              " <frmCash><grid_layout_v2(Grid)/><Top>5</Top></frmCash>\n"
              " <bad(section)><inner>x</inner><more><deeper>y</deeper></more></bad(section)>\n"
              " <AutoBackup>1\x01</AutoBackup></settings>\n</dataroot>\n");
    const QByteArray before = fileBytes();
    {
        TXMLSettings s(file);
        ASSERT_FALSE(s.LoadFailed()) << s.LoadError().toStdString();
        ASSERT_TRUE(s.LoadedFromFile());
        EXPECT_TRUE(s.Repaired());
        EXPECT_TRUE(s.RepairMessage().contains(QStringLiteral("„grid_layout_v2(grdContracts)“")));
        EXPECT_TRUE(s.RepairMessage().contains(file));
        EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\host"), QString()), QStringLiteral("srv"));
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\frmContracts\\Maximized"), QString()), QStringLiteral("1"));
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\frmContracts\\grid_layout_version"), QString()), QStringLiteral("2"));
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\frmCash\\Top"), QString()), QStringLiteral("5"));
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\AutoBackup"), QString()), QStringLiteral("1"));
        EXPECT_EQ(s.ReadString(QStringLiteral("settings\\frmContracts\\grid_layout_v2(grdContracts)"), QStringLiteral("gone")),
                  QStringLiteral("gone"));
        // the file as it was is kept beside it
        ASSERT_FALSE(s.BadCopyPath().isEmpty());
        QFile bad(s.BadCopyPath());
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_TRUE(bad.readAll() == before);
        s.WriteString(QStringLiteral("settings\\frmContracts\\grid_layout_v2(grdContracts)"), QStringLiteral("new"));
        ASSERT_TRUE(s.Save());
    }
    EXPECT_TRUE(strictlyWellFormed(fileBytes()));
    TXMLSettings again(file);
    EXPECT_FALSE(again.Repaired());   // told once
    EXPECT_TRUE(again.RepairMessage().isEmpty());
    EXPECT_EQ(again.ReadString(QStringLiteral("settings\\frmContracts\\grid_layout_v2(grdContracts)"), QString()), QStringLiteral("new"));
    EXPECT_EQ(again.ReadString(QStringLiteral("db_server\\network"), QString()), QStringLiteral("1"));
}
