// The modules are taken from the program's folder, then from its private library folder, and a module
// that is missing, broken or without its entry point is refused with one line that names it.
#include "modules/ModuleEntries.h"
#include "system/LateModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {
namespace {

// A real module of this build, copied where a case puts it.
const QString kBuiltModule = QStringLiteral(MEMVELA_TEST_ICS_MODULE);

struct Placement {
    const char* name;
    bool besideProgram;    // the built module beside the program
    bool inPrivateFolder;  // the built module in the private library folder
    bool brokenBeside;     // a file of the module's name beside the program that is no library
    const char* symbol;
    bool loads;
};

class LateModuleLoad : public ::testing::TestWithParam<Placement> {};

TEST_P(LateModuleLoad, FindsByPlaceAndRefusesInOneLine)
{
    const Placement& p = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = root.filePath(QStringLiteral("bin"));
    const QStringList places = LateModulePlaces(program, QString::fromLatin1(kIcsModule));
    ASSERT_EQ(places.size(), 2);
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(places[1]).absolutePath()));
    if (p.besideProgram) {
        ASSERT_TRUE(QFile::copy(kBuiltModule, places[0]));
    }
    if (p.brokenBeside) {
        QFile broken(places[0]);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("\x7f" "ELF not really");
    }
    if (p.inPrivateFolder) {
        ASSERT_TRUE(QFile::copy(kBuiltModule, places[1]));
    }

    QString error;
    void* entry = LoadLateModule(program, QString::fromLatin1(kIcsModule), p.symbol, &error);
    EXPECT_EQ(entry != nullptr, p.loads) << error.toStdString();
    if (!p.loads) {
        EXPECT_TRUE(error.contains(QString::fromLatin1(kIcsModule))) << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n')) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LateModuleLoad,
    ::testing::Values(Placement{"BesideTheProgram", true, false, false, kModuleEntry, true},
                      Placement{"InThePrivateFolder", false, true, false, kModuleEntry, true},
                      Placement{"Missing", false, false, false, kModuleEntry, false},
                      // What lies beside the program is what the user put there: a broken one is
                      // reported, not passed over for another.
                      Placement{"BrokenBesideTheProgram", false, true, true, kModuleEntry, false},
                      Placement{"WithoutTheEntry", true, false, false, "no_such_entry", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LateModulePlaces, PrivateFolderIsRelativeToTheProgram)
{
    const QStringList places = LateModulePlaces(QStringLiteral("/opt/x/bin"), QStringLiteral("m.so"));
    EXPECT_EQ(places[0], QStringLiteral("/opt/x/bin/m.so"));
    EXPECT_EQ(places[1], QDir::cleanPath(QStringLiteral("/opt/x/bin/" MEMVELA_MODULE_DIR_FROM_PROGRAM "/m.so")));
    EXPECT_TRUE(places[1].startsWith(QStringLiteral("/opt/x/"))) << places[1].toStdString();
}

} // namespace
} // namespace memvela
