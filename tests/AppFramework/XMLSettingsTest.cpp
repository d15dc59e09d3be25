#include "SecretBox.h"
#include "XMLSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        file = dir.filePath(QStringLiteral("korvina.xdb"));
    }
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
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Maximized"), QString()), QStringLiteral("1"));
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Color"), QString()), QStringLiteral("root"));
    EXPECT_EQ(grid->ReadStringInherited(QStringLiteral("Nothing"), QStringLiteral("n")), QStringLiteral("n"));
    EXPECT_FALSE(s.SectionExists(QStringLiteral("frmX")));
    s.WriteString(QStringLiteral("settings\\frmX\\a"), QStringLiteral("1"));
    EXPECT_TRUE(s.SectionExists(QStringLiteral("frmX")));
}

TEST_F(Settings, ReadOnlyFileIsNeverOverwritten)
{
    writeFile("<?xml version=\"1.0\"?><dataroot><x>1</x></dataroot>");
    QFile::setPermissions(file, QFile::ReadOwner);
    TXMLSettings s(file);
    s.WriteString(QStringLiteral("x"), QStringLiteral("2"));
    EXPECT_FALSE(s.Save());
    EXPECT_THROW(s.Save(true), std::runtime_error);
    EXPECT_TRUE(fileBytes().contains("<x>1</x>"));
}

TEST_F(Settings, UnparsableFileIsReplacedAtTheNextSave)
{
    writeFile("this is <not xml");
    TXMLSettings s(file);
    EXPECT_FALSE(s.LoadedFromFile());
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\network"), QStringLiteral("0")), QStringLiteral("0"));
    s.WriteString(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(s.Save());
    TXMLSettings again(file);
    EXPECT_EQ(again.ReadString(QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST_F(Settings, PasswordsAreStoredProtected)
{
    {
        TXMLSettings s(file);
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("таен'пароль"));
        s.WriteString(QStringLiteral("SMTP_pass"), QStringLiteral("smtp-secret"));
        ASSERT_TRUE(s.Save());
    }
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("smtp-secret"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("таен").toUtf8()));
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("таен'пароль"));
    EXPECT_EQ(s.ReadString(QStringLiteral("SMTP_pass"), QString()), QStringLiteral("smtp-secret"));
    const QFileInfo key(SecretBox::keyFolder() + QStringLiteral("/secret.key"));
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(Settings, PlainPasswordOfAnOldFileIsReadAndWrittenBackProtected)
{
    writeFile("<?xml version=\"1.0\"?><dataroot><db_server><pass>oldplain</pass></db_server></dataroot>");
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("oldplain"));
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(fileBytes().contains("oldplain"));
    TXMLSettings again(file);
    EXPECT_EQ(again.ReadString(QStringLiteral("db_server\\pass"), QString()), QStringLiteral("oldplain"));
}

TEST_F(Settings, ProtectedValueWithAnotherKeyReadsAsDefault)
{
    {
        TXMLSettings s(file);
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("x"));
        s.Save();
    }
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("otherkeys")));
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

} // namespace
