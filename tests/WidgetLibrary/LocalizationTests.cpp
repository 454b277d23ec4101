/*
 * Checks the text and resource side of the widget library: catalogues whose members register under
 * string keys in a shared map, lookups by key, INI saving and overriding, Qt's own translations,
 * and lazily loaded icons, pixmaps and texts. Catalogue tests build catalogue objects on the stack
 * or in a unique_ptr and read the result back through LookupValue or the map itself. Because that
 * map is process-wide, the order in which catalogues are created and destroyed decides whose text
 * is seen, and the fixture expects it to be empty after each test. Resource tests write files into
 * a temporary folder and reach them through a small manager subclass. Tests that provoke an
 * assertion count its message in asserts_ first and call Take afterwards.
 */
#include "GuiTest.h"
#include "Screenshot.h"
#include "TestCatalogues.h"

#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/ResourceManagerBase.h"
#include "Localization/TextMembers.h"
#include "System/Environment.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <thread>
#include <vector>

using namespace Tovik::Localization;
using Tovik::GuiUnits::GuiLocalizationUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// Passes LookupValue's reference through without a copy; a test that holds on to the result while
// the text changes depends on that.
const QString& Lookup(const char* key) { return LocalizationManagerBase::LookupValue(QString::fromUtf8(key)); }

// True only if the file opened and took every byte. Earlier content is dropped, and the file is
// closed on return, so the code under test can open the same path at once.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a caller that searches the result for text fails
// on its own expectation.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Catalogues made as the client's are: each member is registered right after it is constructed. The
// second repeats both keys of the first, in the other order and with its own defaults.
class MemberTexts : public LocalizationManagerBase
{
public:
    MemberTexts()
        : LocalizationManagerBase(LANGUAGE_English)
    {
    }

    TOVIK_TEXT_HELPERS
    TOVIK_TEXT(MainMenu_Open, "Open")
    TOVIK_TEXT(Summary_Report, "Report")
};

class OtherMemberTexts : public LocalizationManagerBase
{
public:
    OtherMemberTexts()
        : LocalizationManagerBase(LANGUAGE_English)
    {
    }

    TOVIK_TEXT_HELPERS
    TOVIK_TEXT(Summary_Report, "Report of the plug-in")
    TOVIK_TEXT(MainMenu_Open, "Open plug-in")
};

// The temporary folder belongs to the fixture, so it outlives every local of a test body,
// including catalogues and folder visits.
class LocalizationTest : public GuiTest
{
protected:
    // Catalogues are locals of the test bodies and are destroyed before this runs. A key still
    // registered here means that a holder outlived its test and would lend its text to the next
    // one.
    void TearDown() override
    {
        GuiTest::TearDown();
        EXPECT_TRUE(RegistryIsEmpty());
    }

    QTemporaryDir dir_;
};

TEST_F(LocalizationTest, LanguageNames)
{
    EXPECT_EQ(LANGUAGE_English, LanguageHelper::GetDefaultLanguage());
    const struct
    {
        // Kept as a plain int so that 3 and 0, which the switch does not expect, can be cast in as
        // well. Both are to answer the Russian name and report one assertion each.
        int language;
        const char* name;
    } cases[] = {{1, "en_US"}, {2, "ru_RU"}, {3, "ru_RU"}, {0, "ru_RU"}};
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.name), LanguageHelper::GetLanguageName(static_cast<LANGUAGE>(c.language)))
            << c.language;
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected switch value: 3")));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected switch value: 0")));
    asserts_.Take();
}

// Qt's own texts follow the product language: a line edit's context menu and the standard buttons,
// from Qt's catalogue; going back to English takes the Russian catalogue out again.
TEST_F(LocalizationTest, QtsOwnTextsFollowTheLanguage)
{
    // Every item of the menu can be chosen: an edit to undo and one to redo, part of the text
    // selected, and text to paste.
    QLineEdit edit(QStringLiteral("+7000"));
    // The text grows to "+70001112233", then the cursor moves home and "8" goes in front. The move
    // between the two inserts makes them separate undo steps, so undo takes back only the "8": the
    // first insert can still be undone and the "8" redone. The selection then covers "+7".
    edit.end(false);
    edit.insert(QStringLiteral("1112233"));
    edit.home(false);
    edit.insert(QStringLiteral("8"));
    edit.undo();
    edit.setSelection(0, 2);
    QApplication::clipboard()->setText(QStringLiteral("1112233"));
    // Builds the menu and the button box anew on each call, so their texts come from the
    // translation installed at that moment. Shortcut and mnemonic are cut off: "&Undo" followed by
    // a tab and its keys becomes "Undo". Separators are skipped, and the Cancel button's text is
    // appended last.
    const auto shown = [&edit](const QString& picture) {
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        // popup returns at once, where exec would block until the menu closed, so the picture can
        // be taken while the menu is on screen.
        menu->popup(QPoint(10, 10));
        EXPECT_FALSE(SaveScreenshot(menu.get(), picture).isEmpty());
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        texts << buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
        return texts;
    };
    // In the order of the menu's items, with the button's text at the end, because whole lists are
    // compared.
    const QStringList english{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
        QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All"),
        QStringLiteral("Cancel")};

    EXPECT_TRUE(LanguageHelper::UseQtTranslation(LANGUAGE_English));
    EXPECT_EQ(shown(QStringLiteral("line_edit_menu_en")), english);
    ASSERT_TRUE(LanguageHelper::UseQtTranslation(LANGUAGE_Russian))
        << "Qt's Russian catalogue is missing (scripts/setup-deps installs qttranslations5-l10n)";
    const QStringList russian = shown(QStringLiteral("line_edit_menu_ru"));
    // Checked before the loop, which would pass without testing anything on an empty list.
    ASSERT_EQ(russian.size(), english.size());
    // The pattern wants at least one Cyrillic letter and no Latin one, so both an untranslated
    // "Copy" and a half-translated text fail.
    for (const QString& text : russian)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^[^A-Za-z]*[\\x{0400}-\\x{04FF}][^A-Za-z]*$"))))
            << text.toStdString();
    EXPECT_TRUE(russian.contains(QStringLiteral("Копировать"))) << russian.join(' ').toStdString();
    EXPECT_TRUE(LanguageHelper::UseQtTranslation(LANGUAGE_English));
    EXPECT_EQ(shown(QStringLiteral("line_edit_menu_again_en")), english);
}

TEST_F(LocalizationTest, CataloguesShareARepeatedKeyAndTheFirstDefaultWins)
{
    EnglishTexts english;
    PluginTexts plugin;

    // Compares data pointers, not texts: both properties hand out one shared data object. The map,
    // however, points at the property that registered first, here the one in english.
    EXPECT_EQ(english.Open.GetData(), plugin.Open.GetData());
    EXPECT_EQ(&english.Open, LocalizationProperty::PropertiesMap.value(QStringLiteral("MainMenu_Open")));
    EXPECT_EQ(QStringLiteral("Open"), plugin.Open.GetData()->text);
    EXPECT_EQ(QStringLiteral("Report"), Lookup("Summary_Report"));

    // Written through the second holder and read through the first and by key, which shows there
    // is no private copy on either side.
    plugin.Open.GetData()->text = QStringLiteral("Open now");
    EXPECT_EQ(QStringLiteral("Open now"), english.Open.GetData()->text);
    EXPECT_EQ(QStringLiteral("Open now"), Lookup("MainMenu_Open"));
    // The lookup answers a reference that follows later changes.
    const QString& live = Lookup("MainMenu_Open");
    english.Open.GetData()->text = QStringLiteral("Open later");
    EXPECT_EQ(QStringLiteral("Open later"), live);
}

TEST_F(LocalizationTest, ALiveKeyKeepsItsLookupWhileCopiesAndOtherHoldersGo)
{
    EnglishTexts english;
    {
        // The copy and the assigned property share the data of the originals. Their end must not
        // take the key out of the map, while the text written through the copy has to stay.
        LocalizationProperty copy(english.Connect);
        LocalizationProperty assigned;
        assigned = english.Title;
        EXPECT_EQ(QStringLiteral("Connect"), copy.GetData()->text);
        copy.GetData()->text = QStringLiteral("Connect now");
    }
    EXPECT_EQ(QStringLiteral("Connect now"), Lookup("MainMenu_Connect"));
    EXPECT_EQ(QStringLiteral("Lunetra Internet"), Lookup("Title"));

    // The first holder of a key goes while another catalogue still holds it: lookups move on.
    auto first = std::make_unique<PluginTexts>();
    // Must exist before the first one goes, so that Summary_Report has a holder left to move to.
    // An entry still pointing into the destroyed catalogue would dangle. MainMenu_Open is not
    // affected, as english registered it before either plug-in catalogue.
    PluginTexts second;
    first.reset();
    EXPECT_EQ(&second.Report, LocalizationProperty::PropertiesMap.value(QStringLiteral("Summary_Report")));
    EXPECT_EQ(QStringLiteral("Report"), Lookup("Summary_Report"));
    EXPECT_EQ(&english.Open, LocalizationProperty::PropertiesMap.value(QStringLiteral("MainMenu_Open")));
    EXPECT_TRUE(asserts_.IsEmpty());
}

TEST_F(LocalizationTest, MembersShareTheTextOfTheKeysLiveHolder)
{
    auto first = std::make_unique<MemberTexts>();
    OtherMemberTexts second;
    // Equal addresses mean that both members return the very same string. The second catalogue's
    // own defaults are therefore never seen, although it declares the keys in the other order.
    EXPECT_EQ(&first->MainMenu_Open(), &second.MainMenu_Open());
    EXPECT_EQ(&first->Summary_Report(), &second.Summary_Report());
    EXPECT_EQ(QStringLiteral("Open"), second.MainMenu_Open());
    EXPECT_EQ(QStringLiteral("Report"), second.Summary_Report());

    // The first holders go: a catalogue made now shares what the second one still holds.
    first.reset();
    // Writes through whichever property the map names now, which is the second catalogue's. The
    // third must then pick up "Open now" instead of its default "Open"; that tells sharing apart
    // from starting afresh.
    LocalizationProperty::PropertiesMap.value(QStringLiteral("MainMenu_Open"))->GetData()->text =
        QStringLiteral("Open now");
    MemberTexts third;
    EXPECT_EQ(&second.MainMenu_Open(), &third.MainMenu_Open());
    EXPECT_EQ(&second.Summary_Report(), &third.Summary_Report());
    EXPECT_EQ(QStringLiteral("Open now"), third.MainMenu_Open());
    EXPECT_EQ(QStringLiteral("Report"), third.Summary_Report());
    // Two live catalogues with two members each still make two entries, since a repeated key adds
    // none.
    EXPECT_EQ(2, LocalizationProperty::PropertiesMap.size());
    EXPECT_TRUE(asserts_.IsEmpty());
}

TEST_F(LocalizationTest, AKeyWhoseLastHolderWentIsUnknown)
{
    {
        PluginTexts plugin;
        EXPECT_EQ(QStringLiteral("Report"), Lookup("Summary_Report"));
    }
    // A key that has gone and one that never existed are answered alike: a null string and one
    // assertion per lookup, hence the count of two below.
    const QString& gone = Lookup("Summary_Report");
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(Lookup("Never_Registered").isNull());
    EXPECT_EQ(2, asserts_.Count(QStringLiteral("it == LocalizationProperty::PropertiesMap.end()")));
    asserts_.Take();
}

TEST_F(LocalizationTest, ResetClearsEveryTextAndKeepsTheKeys)
{
    EnglishTexts english;
    // Reset empties the shared data but unregisters nothing. The lookups below still find their
    // keys, so they answer null without an assertion, unlike lookups of an unknown key.
    LocalizationManagerBase::Reset();
    for (const char* key : {"MainMenu_Open", "Notices_Wait", "Title"}) {
        EXPECT_TRUE(Lookup(key).isNull()) << key;
        EXPECT_EQ(
            QString::fromUtf8(key), LocalizationProperty::PropertiesMap.value(QString::fromUtf8(key))->GetData()->key);
    }
    EXPECT_TRUE(asserts_.IsEmpty());
}

TEST_F(LocalizationTest, ALanguageCatalogueReplacesWhatItTranslates)
{
    RussianTexts russian;
    EXPECT_EQ(LANGUAGE_Russian, russian.GetLanguage());
    // The last row has no Russian text and keeps the English default, so a partly translated
    // catalogue still shows something for each of these keys.
    const struct
    {
        const char* key;
        const char* text;
    } cases[] = {
        {"MainMenu_Open", "Открыть"},
        {"Notices_Wait", "Пожалуйста, подождите"},
        {"MainMenu_Exit", "Exit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.text), Lookup(c.key)) << c.key;

    // No live catalogue holds this key, so there is nothing to replace and the call reports the
    // key by name.
    EnglishTexts::ReplaceText(QStringLiteral("MainMenu_Help"), "Справка");
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Cannot find localization property MainMenu_Help")));
    asserts_.Take();
}

TEST_F(LocalizationTest, IniRoundTripKeepsGroupsCommasAndCyrillic)
{
    const QString path = dir_.filePath(QStringLiteral("ru_RU.ini"));
    // The file starts with a foreign section so that the test can tell a rewritten file from one
    // that was merged into.
    ASSERT_TRUE(WriteFile(path, "[Stale]\nEntry=gone\n"));
    {
        // The Russian catalogue has to be gone before the English one is made further down. Were
        // it still alive, english would share its texts, and the checks after loading would pass
        // even if nothing had been read.
        RussianTexts russian;
        LocalizationManagerBase::SaveToFile(path);
    }
    const QString written = QString::fromUtf8(ReadFile(path));
    EXPECT_FALSE(written.contains(QStringLiteral("Stale"))) << qPrintable(written);
    // A key without an underscore goes under [General]. Otherwise the part before the underscore
    // names the section and the rest the entry: Notices_Wait becomes Wait in [Notices]. A value
    // with a comma is written in quotes, which loading takes off again.
    EXPECT_TRUE(written.contains(QStringLiteral("[General]\nTitle=Лунетра Интернет"))) << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("[MainMenu]"))) << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("Wait=\"Пожалуйста, подождите\""))) << qPrintable(written);

    EnglishTexts english;
    LocalizationManagerBase::LoadFromFile(path);
    EXPECT_EQ(QStringLiteral("Пожалуйста, подождите"), english.Wait.GetData()->text);
    EXPECT_EQ(QStringLiteral("Лунетра Интернет"), english.Title.GetData()->text);
    EXPECT_EQ(QStringLiteral("Открыть"), english.Open.GetData()->text);
    EXPECT_EQ(QStringLiteral("Exit"), english.Exit.GetData()->text);
}

TEST_F(LocalizationTest, IniOverrideReadsEachKeyFromItsOwnSection)
{
    const QString path = dir_.filePath(QStringLiteral("en_US.ini"));
    // The first line spells out a full key ahead of any section. It must not count, because
    // MainMenu_Open is read as Open inside [MainMenu], and that section has no such entry.
    ASSERT_TRUE(WriteFile(path,
        "MainMenu_Open=top level never counts\n"
        "[General]\nTitle=Lunetra\n"
        "[MainMenu]\nConnect=Connect now\nSettings=\n"
        "[Notices]\nWait=Wait, please, a moment\n"));
    EnglishTexts english;
    PluginTexts plugin;
    LocalizationManagerBase::LoadFromFile(path);

    // An entry that is present but empty replaces the default, as with Settings, while a missing
    // one leaves it, as with Open and Report. The unquoted commas in Wait must come back as one
    // text. QString compares null and empty as equal, so the "" row accepts either.
    const struct
    {
        const char* key;
        const char* text;
    } cases[] = {
        {"MainMenu_Open", "Open"},
        {"Title", "Lunetra"},
        {"MainMenu_Connect", "Connect now"},
        {"MainMenu_Settings", ""},
        {"Notices_Wait", "Wait, please, a moment"},
        {"Summary_Report", "Report"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.text), Lookup(c.key)) << c.key;
}

// Starts in another folder; puts the start folder back and removes the files it was given.
struct FolderVisit
{
    explicit FolderVisit(const QString& folder)
        : start(QDir::currentPath())
        , entered(QDir::setCurrent(folder))
    {
    }
    // Runs before the fixture's temporary folder is removed, so the process is no longer inside
    // that folder when it is deleted.
    ~FolderVisit()
    {
        QDir::setCurrent(start);
        for (const QString& file : leftovers)
            QFile::remove(file);
    }
    // Must stay declared before entered: members are initialised in this order, and the old folder
    // has to be read before setCurrent changes it.
    QString start;
    bool entered;
    // Give absolute paths. They are removed after the start folder is restored, so a relative one
    // would be looked for there.
    QStringList leftovers;
};

TEST_F(LocalizationTest, ARelativeLanguageFileComesFromTheProgramFolderOnly)
{
    // The process id keeps test runs going on at the same time from sharing one file in the
    // program folder.
    const QString name = QStringLiteral("l10n-test-%1.ini").arg(QCoreApplication::applicationPid());
    const QByteArray content = "[MainMenu]\nOpen=Overridden\n";
    ASSERT_TRUE(WriteFile(dir_.filePath(name), content));
    FolderVisit visit(dir_.path());
    ASSERT_TRUE(visit.entered);

    EnglishTexts english;
    // The file lies in the current folder under exactly this name, yet the default text must
    // survive.
    LocalizationManagerBase::LoadFromFile(name);
    EXPECT_EQ(QStringLiteral("Open"), Lookup("MainMenu_Open"));

    const QString programCopy = QDir(Tovik::System::Environment::GetCurrentApplicationDirectory()).filePath(name);
    // Noted before the file is written, so that it is removed even when an assertion below ends
    // the test early.
    visit.leftovers.append(programCopy);
    ASSERT_TRUE(WriteFile(programCopy, content));
    LocalizationManagerBase::LoadFromFile(name);
    EXPECT_EQ(QStringLiteral("Overridden"), Lookup("MainMenu_Open"));
}

TEST_F(LocalizationTest, LocalizationUnitReadsTheCurrentTextOfItsKey)
{
    auto texts = std::make_unique<EnglishTexts>();
    GuiUnitsTree::Root()[QStringLiteral("App.Menu")].AddChildUnit(
        new GuiLocalizationUnit(QStringLiteral("Text"), QStringLiteral("MainMenu_Open")));
    auto* unit = dynamic_cast<GuiLocalizationUnit*>(GuiUnitsTree::Root()[QStringLiteral("App.Menu.Text")].GetUnit());
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(QStringLiteral("Open"), unit->GetText());

    unit->SetId(QStringLiteral("Title"));
    EXPECT_EQ(QStringLiteral("Lunetra Internet"), unit->GetText());

    // The unit keeps a key, not a text or a pointer into a catalogue. Once the English catalogue
    // is destroyed and a Russian one made, the same unit answers with the new text without being
    // told.
    LocalizationManagerBase::Reset();
    texts.reset();
    texts = std::make_unique<RussianTexts>();
    EXPECT_EQ(QStringLiteral("Лунетра Интернет"), unit->GetText());

    // An empty id means no text and no report, whereas the unknown id below is reported. The check
    // for no assertions therefore has to come before that step.
    GuiLocalizationUnit empty(QStringLiteral("Empty"), QString());
    EXPECT_TRUE(empty.GetText().isNull());
    EXPECT_TRUE(asserts_.IsEmpty());

    unit->SetId(QStringLiteral("MainMenu_Help"));
    EXPECT_TRUE(unit->GetText().isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("it == LocalizationProperty::PropertiesMap.end()")));
    asserts_.Take();
}

// Icon file with one 32-bit image per size (bitmap entries with their empty masks); each image is
// of one colour, told by its size and place.
QByteArray IconFile(const QList<int>& sizes)
{
    QByteArray header;
    QByteArray images;
    QDataStream head(&header, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    // The file header: a reserved zero, type 1 for an icon, and the number of images.
    head << quint16(0) << quint16(1) << quint16(sizes.size());
    // Image data starts after the 6-byte header and one 16-byte entry per image. For sizes 16 and
    // 32 the first image is at 38. It takes 40 + 1024 + 64 = 1128 bytes, so the second is at 1166.
    quint32 offset = 6 + 16 * sizes.size();
    for (int place = 0; place < sizes.size(); ++place) {
        const int size = sizes[place];
        QByteArray image;
        QDataStream out(&image, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // The bitmap header states twice the height because it counts the colour rows and the mask
        // rows together.
        out << quint32(40) << qint32(size) << qint32(size * 2) << quint16(1) << quint16(32) << quint32(0) << quint32(0)
            << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        // Bytes go out as blue, green, red, alpha. Blue tells the size and green the place, so two
        // images of size 32 at places 1 and 4 differ in green, 40 against 160. Sizes must stay
        // below 256 and places below 7 to fit a byte.
        for (int i = 0; i < size * size; ++i)
            out << quint8(size) << quint8(40 * place) << quint8(0) << quint8(255);
        // Mask rows hold one bit per pixel, padded to four bytes: 4 bytes for a width of 16 or 32,
        // 8 for 48.
        const int maskRow = ((size + 31) / 32) * 4;
        for (int i = 0; i < maskRow * size; ++i)
            out << quint8(0);
        head << quint8(size) << quint8(size) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
             << quint32(image.size()) << offset;
        offset += image.size();
        images += image;
    }
    return header + images;
}

// Opens the base class's lazy loaders to the tests. Each accessor pairs one member with one
// source, and the member itself is the cache that the loader fills and returns by reference.
class TestResources : public ResourceManagerBase
{
public:
    explicit TestResources(const QString& folder)
        : ResourceManagerBase(LANGUAGE_Russian)
        , folder_(folder)
    {
    }

    const QIcon& AppIcon() { return LazyInitIcon(icon_, folder_ + QStringLiteral("/app.ico")); }
    const QPixmap& Logo() { return LazyInitPixmap(logo_, folder_ + QStringLiteral("/logo.png")); }
    const QString& Notice() { return LazyInitText(notice_, folder_ + QStringLiteral("/notice.txt")); }
    const QString& Greeting() { return LazyInitString(greeting_, "Добро пожаловать"); }

private:
    QString folder_;
    QIcon icon_;
    QPixmap logo_;
    QString notice_;
    QString greeting_;
};

class ResourceManagerTest : public GuiTest
{
protected:
    QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
};

TEST_F(ResourceManagerTest, LoadsEachResourceOnceFromItsFile)
{
    TestResources resources(dir_.path());
    ASSERT_TRUE(WriteFile(PathOf("notice.txt"), "Модем подключён\n"));
    QImage logo(24, 12, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(PathOf("logo.png")));
    ASSERT_TRUE(WriteFile(PathOf("app.ico"), IconFile({16, 32})));

    // Kept as a reference so that its address can be compared once the files are gone.
    const QString& notice = resources.Notice();
    EXPECT_EQ(QStringLiteral("Модем подключён\n"), notice);
    EXPECT_EQ(QSize(24, 12), resources.Logo().size());
    const QList<QSize> sizes = resources.AppIcon().availableSizes();
    EXPECT_EQ((QList<QSize>{QSize(16, 16), QSize(32, 32)}), sizes);
    EXPECT_EQ(QStringLiteral("Добро пожаловать"), resources.Greeting());

    // Loaded members are answered as they are, without the files.
    for (const char* name : {"notice.txt", "logo.png", "app.ico"})
        ASSERT_TRUE(QFile::remove(PathOf(name)));
    EXPECT_EQ(&notice, &resources.Notice());
    EXPECT_EQ(QStringLiteral("Модем подключён\n"), resources.Notice());
    EXPECT_FALSE(resources.Logo().isNull());
    EXPECT_EQ(2, resources.AppIcon().availableSizes().size());
    EXPECT_EQ(LANGUAGE_Russian, resources.GetLanguage());
    // Switching the language keeps what is loaded: the logo's file no longer exists, so a pixmap
    // that is not null can only be the earlier one.
    resources.SetLanguage(LANGUAGE_English);
    EXPECT_EQ(LANGUAGE_English, resources.GetLanguage());
    EXPECT_FALSE(resources.Logo().isNull());
}

// Images are decoded as sizes need them, yet the icon answers as one with every image added: the
// same sizes, and for each size, mode and state the same picture (a repeated size: the later image).
TEST_F(ResourceManagerTest, AnIconAnswersAsIfEveryImageWereLoaded)
{
    // Out of order and with 32 twice, at places 1 and 4, so that both sorting and the rule for
    // repeated sizes show in the comparison.
    const QByteArray bytes = IconFile({16, 32, 24, 48, 32, 20});
    ASSERT_TRUE(WriteFile(PathOf("app.ico"), bytes));
    QIcon eager;
    {
        QImage image;
        // The bound has to match the number of sizes above. Each image gets its own reader, and
        // its own copy of the bytes because QBuffer wants an array it may change.
        for (int place = 0; place < 6; ++place) {
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            QImageReader reader(&buffer);
            ASSERT_TRUE(reader.jumpToImage(place));
            ASSERT_TRUE(reader.read(&image));
            eager.addPixmap(QPixmap::fromImage(image));
        }
    }
    TestResources resources(dir_.path());
    const QIcon& lazy = resources.AppIcon();
    ASSERT_TRUE(QFile::remove(PathOf("app.ico"))) << "the bytes are kept, not the file";
    EXPECT_FALSE(lazy.isNull());
    EXPECT_EQ(eager.availableSizes(), lazy.availableSizes());
    // No image was added for the disabled mode, so none is listed, yet the loop below still asks
    // for disabled pictures, which are derived from the normal ones.
    EXPECT_TRUE(lazy.availableSizes(QIcon::Disabled).isEmpty());
    // Covers exact sizes, sizes between two images, and ones below the smallest and above the
    // largest, where the choice of the source image differs.
    for (int side : {64, 8, 16, 20, 21, 24, 31, 32, 40, 48, 100}) {
        const QSize size(side, side);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                EXPECT_EQ(eager.actualSize(size, mode, state), lazy.actualSize(size, mode, state)) << side;
                EXPECT_EQ(eager.pixmap(size, mode, state).toImage(), lazy.pixmap(size, mode, state).toImage())
                    << side << " mode " << mode << " state " << state;
            }
        }
    }
    // The painted rectangle is 30 pixels wide, which is none of the sizes, so picking the image
    // and placing it are both compared.
    QImage painted(40, 40, QImage::Format_ARGB32_Premultiplied), expected = painted;
    for (QImage* target : {&painted, &expected}) {
        target->fill(Qt::transparent);
        QPainter painter(target);
        (target == &painted ? lazy : eager).paint(&painter, QRect(4, 4, 30, 30));
    }
    EXPECT_EQ(expected, painted);
}

// A picture of another kind under an icon's or a PNG's name is read by its content.
TEST_F(ResourceManagerTest, AFileOfAnotherFormatIsReadByItsContent)
{
    QImage picture(24, 24, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // The explicit format wins over the suffix, so a PNG ends up under the .ico name, and a BMP
    // under .png in the next line.
    ASSERT_TRUE(picture.save(PathOf("app.ico"), "PNG"));
    ASSERT_TRUE(picture.save(PathOf("logo.png"), "BMP"));
    TestResources resources(dir_.path());
    ASSERT_FALSE(resources.AppIcon().isNull());
    EXPECT_EQ((QList<QSize>{QSize(24, 24)}), resources.AppIcon().availableSizes());
    EXPECT_EQ(QColor(Qt::green), resources.AppIcon().pixmap(24, 24).toImage().pixelColor(5, 5));
    ASSERT_EQ(QSize(24, 24), resources.Logo().size());
    EXPECT_EQ(QColor(Qt::green), resources.Logo().toImage().pixelColor(5, 5));
}

// A colour-table picture becomes the pixmap Qt would make of it, whether its pixels are all of one
// index (filled at once) or one of them differs, even in the last bit of a one-bit row.
TEST_F(ResourceManagerTest, ColourTablePicturesKeepTheirPixels)
{
    const QRgb blue = qRgb(0, 79, 114), clear = qRgba(40, 80, 120, 100), white = qRgb(255, 255, 255);
    // A negative oddIndex leaves the picture in one colour. At 13 pixels wide, a one-bit row ends
    // inside its second byte: pixel 12 is bit 0x08 there, followed by three unused bits. A check
    // for a single colour that compared whole bytes only would miss it or trip over the padding.
    const auto picture = [](QImage::Format format, QVector<QRgb> table, int index, int oddIndex) {
        QImage image(13, 7, format);
        image.setColorTable(table);
        image.fill(uint(index));
        if (oddIndex >= 0)
            image.setPixel(12, 6, uint(oddIndex));
        return image;
    };
    const struct
    {
        const char* name;
        QImage image;
    } cases[] = {
        {"one byte, one colour", picture(QImage::Format_Indexed8, {blue}, 0, -1)},
        {"one byte, one see-through colour", picture(QImage::Format_Indexed8, {blue, clear}, 1, -1)},
        {"one byte, last pixel differs", picture(QImage::Format_Indexed8, {blue, white}, 0, 1)},
        {"one bit, first colour", picture(QImage::Format_Mono, {blue, white}, 0, -1)},
        {"one bit, second colour", picture(QImage::Format_Mono, {blue, clear}, 1, -1)},
        {"one bit, last bit differs", picture(QImage::Format_Mono, {blue, white}, 1, 0)},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = PathOf("table") + QString::number(n++) + QStringLiteral(".png");
        ASSERT_TRUE(c.image.save(path)) << c.name;
        // The expected pixmap comes from the decoded file, not from the image in memory. The
        // format check makes sure the file still has a colour table; without one the case would
        // not test what it names.
        const QImage decoded = QImageReader(path).read();
        ASSERT_EQ(decoded.format(), c.image.format()) << c.name;
        const QPixmap expected = QPixmap::fromImage(decoded);
        const QPixmap read = ResourceManagerBase::ReadPixmap(path);
        EXPECT_EQ(read.hasAlphaChannel(), expected.hasAlphaChannel()) << c.name;
        // Both sides are brought to one format so that only pixels count; whether there is an
        // alpha channel is compared on its own above.
        EXPECT_EQ(read.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            expected.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << c.name;
    }
}

TEST_F(ResourceManagerTest, AFailedLoadIsReportedAndTriedAgain)
{
    TestResources resources(dir_.path());
    EXPECT_TRUE(resources.Notice().isNull());
    EXPECT_TRUE(resources.Logo().isNull());
    EXPECT_TRUE(resources.AppIcon().isNull());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!file.open(QIODevice::ReadOnly)")));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: res")));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Expression: !icon.isNull()")));
    asserts_.Take();

    // Null means not loaded yet, and empty but not null means loaded. The earlier failure left the
    // member null, so this call reads the file, finds nothing in it and settles the member.
    ASSERT_TRUE(WriteFile(PathOf("notice.txt"), QByteArray()));
    EXPECT_TRUE(resources.Notice().isEmpty());
    EXPECT_FALSE(resources.Notice().isNull());
    // Loaded though empty: it is not read again.
    ASSERT_TRUE(WriteFile(PathOf("notice.txt"), "later"));
    EXPECT_TRUE(resources.Notice().isEmpty());
}

TEST_F(ResourceManagerTest, ThreadsShareOneLoadAndPixmapsWaitForTheGuiThread)
{
    TestResources resources(dir_.path());
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(PathOf("logo.png")));
    ASSERT_TRUE(WriteFile(PathOf("notice.txt"), "Обновление готово"));

    // Sized before the threads start, so each one writes to its own element and the vectors never
    // reallocate under them.
    std::vector<QString> texts(6);
    std::vector<const QString*> places(6);
    bool pixmapMadeOffGuiThread = true;
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < texts.size(); ++i) {
            // The index is captured by value, as the loop changes it while the thread runs.
            threads.emplace_back([&, i] {
                places[i] = &resources.Notice();
                texts[i] = *places[i];
            });
        }
        // The flag starts as true, so the check below fails unless this thread really ran and got
        // a null pixmap.
        threads.emplace_back([&] { pixmapMadeOffGuiThread = !resources.Logo().isNull(); });
        for (std::thread& thread : threads)
            thread.join();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(QStringLiteral("Обновление готово"), texts[i]);
        // One address for all threads: they were given the member itself, not separate loads.
        EXPECT_EQ(places[0], places[i]);
    }
    EXPECT_FALSE(pixmapMadeOffGuiThread);
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("IsOffGuiThread()")));
    asserts_.Take();
    // Being refused on another thread leaves the member unloaded, so the same call on the GUI
    // thread now reads the file.
    EXPECT_EQ(QSize(8, 8), resources.Logo().size());
}

}
