/*
 * Damages the key file behind SecretBox and checks what can still be sealed, what can still be
 * opened and what the operator is told. The first test drives a table of damages through one path:
 * fresh key folder, seal a value, damage the key, then seal and open again. The second takes the
 * same situation through TXMLSettings, where an unusable key must give defaults and must not put a
 * password in the file. The key folder and the message sink are shared by the whole process, so
 * the folder is set for each run and the sink is put back afterwards.
 */
#include "MessageSink.h"
#include "SecretBox.h"
#include "XMLSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects message texts while it lives. The initializer of saved copies the old sink before the
// constructor body replaces the handler, and the destructor puts that copy back, so the lambda
// holding this cannot be called on a dead object.
struct Told {
    QStringList texts;
    MessageSink saved = Messages();
    Told() { Messages().message = [this](MsgKind, const QString& t) { texts << t; }; }
    ~Told() { Messages() = saved; }
};

struct KeyCase {
    const char* name;
    // Gets the path of a key file that already exists.
    std::function<void(const QString& path)> damage;
    bool sealsAgain;         // protect() works afterwards
    bool oldValueReadable;   // what was sealed before still opens
    const char* told;        // a piece of the operator's message; nullptr: nothing told
};

TEST(SecretBoxKey, DamagedKeyFilesAreRefusedWithARepairHintAndNothingAborts)
{
    // ASSERT_TRUE returns only from the inner lambda, so after a failed resize the case still runs
    // on with an undamaged key.
    const auto resize = [](qint64 n) {
        return [n](const QString& p) { ASSERT_TRUE(QFile::resize(p, n)); };
    };
    std::vector<KeyCase> cases = {
        {"valid key", [](const QString&) {}, true, true, nullptr},
        // only an interrupted creation leaves an empty file; nothing was sealed with it
        {"empty key", resize(0), true, false, nullptr},
        {"truncated key", resize(16), false, false, "повреден (16 байта вместо 32)"},
        {"longer key", resize(33), false, false, "повреден (33 байта вместо 32)"},
        {"mode 0644", [](const QString& p) { ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0644), 0); },
         false, false, "chmod 600"},
        {"directory in place", [](const QString& p) { QFile::remove(p); ASSERT_TRUE(QDir().mkdir(p)); },
         false, false, "има папка"},
    };
    // Only root may give a file to another user, so the case joins the table only then.
    if (::geteuid() == 0)
        cases.push_back({"another owner", [](const QString& p) { ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 4321, 4321), 0); },
                         false, false, "друг потребител"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
        const QString path = SecretBox::keyFilePath();
        // Sealing comes before the damage: it leaves a key file to damage and a value made with
        // the good key.
        const auto sealed = SecretBox::protect(QStringLiteral("парола"));
        ASSERT_TRUE(sealed.has_value());
        c.damage(path);

        Told told;
        // Sealing goes first on purpose. With an empty key it makes a new one, so the later
        // opening of the old value fails quietly on a whole key.
        const auto again = SecretBox::protect(QStringLiteral("друга"));
        EXPECT_EQ(again.has_value(), c.sealsAgain);
        if (again) {
            EXPECT_EQ(SecretBox::unprotect(*again), std::optional<QString>(QStringLiteral("друга")));
        }
        const auto old = SecretBox::unprotect(*sealed);
        EXPECT_EQ(old.has_value(), c.oldValueReadable);
        if (old) {
            EXPECT_EQ(*old, QStringLiteral("парола"));
        }
        if (c.told) {
            ASSERT_EQ(told.texts.size(), 1) << told.texts.join(u'\n').toStdString();   // told once, not at every read
            EXPECT_TRUE(told.texts[0].contains(QString::fromUtf8(c.told))) << told.texts[0].toStdString();
            EXPECT_TRUE(told.texts[0].contains(path));
        } else {
            EXPECT_TRUE(told.texts.isEmpty()) << told.texts.join(u'\n').toStdString();
        }
        // a usable key is whole, the owner's alone, with no temporary file left beside it
        if (c.sealsAgain) {
            const QFileInfo fi(path);
            EXPECT_EQ(fi.size(), 32);
            EXPECT_EQ(fi.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
        }
        // Checked for refused keys as well: the damaged file, or the folder in its place, stays
        // under its name.
        EXPECT_EQ(QDir(SecretBox::keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("secret.key")});
    }
}

TEST(SecretBoxKey, SettingsWithAnUnusableKeyReadAsAbsentAndWriteNoPlainText)
{
    QTemporaryDir dir;
    SecretBox::setKeyFolder(dir.filePath(QStringLiteral("keys")));
    const QString file = dir.filePath(QStringLiteral("korvina.xdb"));
    {
        TXMLSettings s(file);
        s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("old-secret"));
        ASSERT_TRUE(s.Save());
    }
    ASSERT_TRUE(QFile::resize(SecretBox::keyFilePath(), 5));
    Told told;
    TXMLSettings s(file);
    EXPECT_EQ(s.ReadString(QStringLiteral("db_server\\pass"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    s.WriteString(QStringLiteral("db_server\\pass"), QStringLiteral("new-secret"));
    // Saving succeeds although the password cannot be sealed; the value is left out instead of
    // being written readable.
    EXPECT_TRUE(s.Save());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("new-secret"));
    EXPECT_FALSE(bytes.contains("old-secret"));
    // The failed read and the failed write share one message.
    EXPECT_EQ(told.texts.size(), 1);
}

} // namespace
