// The Quorl Decoder dialog and the key mapper panel, driven offscreen.
#include "tarnlink/app/KeyMapperPanel.h"
#include "tarnlink/app/QtVirtualKeys.h"
#include "tarnlink/app/QuorlDecoderForm.h"
#include "tarnlink/core/AutoLogin.h"
#include "tests/support/TempDirectory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

std::string Std(const QString& text)
{
    return text.toLatin1().toStdString();
}

class Recorder : public TLoginWriter
{
public:
    bool Connected() const override { return true; }
    void Write(std::string_view text) override { sent += text; }
    void WriteLn(std::string_view text) override { sent += std::string(text) + "\r\n"; }
    std::string sent;
};

TEST(QuorlDecoder, VersionTwoAnswerIsTheLineTheSessionSends)
{
    TForm1 dialog;
    dialog.Open(std::string("secret;with;semicolons"));
    EXPECT_EQ(dialog.MaskText(), "  :  :  ");
    QTest::keyClicks(dialog.MaskEdit1, "123456");
    EXPECT_EQ(dialog.MaskText(), "12:34:56");

    TAutoLogin login;
    Recorder session;
    login.SetPendingQuorlVersion(2);
    login.Match("\r\n12:34:56 ENTER PIN>>", 2, "secret;with;semicolons", session);
    EXPECT_EQ(Std(dialog.Label2->text()) + "\r\n", session.sent);
    EXPECT_EQ(dialog.Label2->toolTip(), "Key copied to Clipboard");
    EXPECT_EQ(Std(QApplication::clipboard()->text()), Std(dialog.Label2->text()) + "\r");
}

TEST(QuorlDecoder, VersionOneAndTheDigitFilter)
{
    TForm1 dialog;
    dialog.Open(std::nullopt);
    dialog.QL1Radio->click();
    EXPECT_TRUE(dialog.PhraseEdit->isHidden());
    // "7" and "9" cannot start hours, minutes or seconds; the mask moves on to the next digit.
    QTest::keyClicks(dialog.MaskEdit1, "71293456");
    EXPECT_EQ(dialog.MaskText(), "12:34:56");
    EXPECT_EQ(dialog.Label2->text(), "7");
    dialog.MaskEdit1->setText("12:34");
    EXPECT_EQ(dialog.Label2->text(), "") << "no answer for a time stamp that is not whole";
    dialog.ql2Radio->click();
    EXPECT_TRUE(dialog.PhraseEdit->isVisible() || !dialog.isVisible());
}

TEST(QuorlDecoder, HidingThePhraseLeavesTheTimeStampWhereItIs)
{
    // The field the user types in must not jump away when V1 hides the phrase row.
    TForm1 dialog;
    dialog.Open(std::nullopt);
    dialog.layout()->activate();
    const QPoint where = dialog.MaskEdit1->pos();
    dialog.QL1Radio->click();
    dialog.layout()->activate();
    EXPECT_EQ(dialog.MaskEdit1->pos(), where);
}

TEST(QtVirtualKeys, KeysAndModifiersAsKeyMapsNameThem)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int keyCode;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},          {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_5, Qt::KeypadModifier, 101},      {Qt::Key_5, Qt::NoModifier, '5'},
        {Qt::Key_Plus, Qt::ShiftModifier, 187}, // the "=" key shifted
        {Qt::Key_Plus, Qt::KeypadModifier, 107},   {Qt::Key_Period, Qt::NoModifier, 190},
        {Qt::Key_Period, Qt::KeypadModifier, 110}, {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_F24, Qt::NoModifier, 135},        {Qt::Key_PageDown, Qt::NoModifier, 34},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9},   {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(VirtualKeyOf(event), c.keyCode) << c.key;
    }
    EXPECT_EQ(ShiftOf(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier), kKeyShift | kKeyAlt);
    EXPECT_EQ(ShiftOf(Qt::ControlModifier), kKeyCtrl);
}

class KeyMapperPanelTest : public ::testing::Test
{
protected:
    TKeyTable editing;
    TKeyTable live;
    bool editingIsLive = true;
    TKeyMapperPanel panel{editing, live, [this] { return editingIsLive; }};
};

QRgb PixelOf(const TKeyBoardMapperMgr& keyboard, TKeyCell cell)
{
    const TCellRect r = keyboard.Core().Geometry().CellRect(cell);
    return keyboard.Picture().pixel(r.left + r.width / 2, r.top + 4);
}

TEST_F(KeyMapperPanelTest, ClickingAKeyAndTypingItsSequenceBindsIt)
{
    panel.show();
    QTest::mouseClick(panel.KeyButton, Qt::LeftButton);
    ASSERT_NE(panel.KeyboardManager(), nullptr);
    EXPECT_TRUE(panel.KeyPanel->isVisible());
    EXPECT_EQ(panel.KeyButton->text(), "Hide &Keys");

    // F1 is the third cell of the top row.
    const TKeyCell f1{2, 0};
    const TCellRect rect = panel.KeyboardManager()->Core().Geometry().CellRect(f1);
    const QPoint centre(rect.left + rect.width / 2, rect.top + rect.height / 2);
    QTest::mouseMove(panel.KBIMage, centre);
    QMouseEvent move(QEvent::MouseMove, centre, panel.KBIMage->mapToGlobal(centre), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.KBIMage, &move);
    EXPECT_EQ(Std(panel.KeyEdit->text()), "F1");
    EXPECT_EQ(qGreen(PixelOf(*panel.KeyboardManager(), f1)), 0xF0) << "yellow keeps green";
    EXPECT_EQ(qBlue(PixelOf(*panel.KeyboardManager(), f1)), 0) << "yellow takes blue away";

    QTest::mouseClick(panel.KBIMage, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(panel.KeySequenceEdit->hasFocus());
    QTest::keyClicks(panel.KeySequenceEdit, "<ESC>OP");
    EXPECT_EQ(panel.EditingTable().Entry(112, 0), "\x1BOP");
    EXPECT_EQ(MappedKeyText(live, 112, 0), "\x1BOP") << "the profile edited is the one in use";

    QTest::keyClicks(panel.KeySequenceEdit, "<1000>");
    EXPECT_EQ(panel.EditingTable().Entry(112, 0), "") << "a refused code leaves the key as before the edit";
    EXPECT_FALSE(panel.SequenceMessage->text().isEmpty());
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(panel.KeySequenceEdit, Qt::Key_Backspace);
    EXPECT_EQ(panel.EditingTable().Entry(112, 0), "\x1BOP");

    panel.KeyEdit->setFocus();
    EXPECT_TRUE(panel.SequenceMessage->text().isEmpty()) << "the warning goes with the edit";
    EXPECT_EQ(PixelOf(*panel.KeyboardManager(), f1), qRgb(0, 0xF0, 0)) << "bound keys show lime";
}

TEST_F(KeyMapperPanelTest, AnEditThatCannotBeStoredLeavesTheKeyAsItWas)
{
    panel.show();
    panel.LoadProfileKeyMap("KEYMAP_EX-F2=hello#$013\r\n");
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.KeyEdit->setFocus();
    QTest::keyClick(panel.KeyEdit, Qt::Key_F2);
    panel.KeySequenceEdit->setFocus();
    panel.KeySequenceEdit->selectAll();
    QTest::keyClick(panel.KeySequenceEdit, Qt::Key_Delete);
    const QString typed = "<CTRL>x<99999999999>y<abc";
    QTest::keyClicks(panel.KeySequenceEdit, typed);
    EXPECT_EQ(panel.KeySequenceEdit->text(), typed) << "the text stays for correcting";
    EXPECT_EQ(panel.EditingTable().Entry(113, 0), "hello\r") << "the binding from before the edit";
    EXPECT_EQ(live.Entry(113, 0), "hello\r");
    EXPECT_EQ(panel.SequenceMessage->text(), "The character code <99999999999> is not between 0 and 255.");
    // Corrected, it is taken.
    for (int i = 0; i < typed.size() - typed.indexOf("<9"); ++i)
        QTest::keyClick(panel.KeySequenceEdit, Qt::Key_Backspace);
    QTest::keyClicks(panel.KeySequenceEdit, "y");
    EXPECT_EQ(panel.EditingTable().Entry(113, 0), "Cxy");
    EXPECT_TRUE(panel.SequenceMessage->text().isEmpty());
    // Wrong again, then the pointer shows other keys: the warning does not stay with them.
    QTest::keyClicks(panel.KeySequenceEdit, "<300>");
    EXPECT_EQ(panel.EditingTable().Entry(113, 0), "hello\r");
    EXPECT_FALSE(panel.SequenceMessage->text().isEmpty());
    panel.KeyEdit->setFocus();
    QTest::mouseClick(panel.KeyButton, Qt::LeftButton);
    panel.KeyboardManager()->SelectCell({4, 0}); // F3
    EXPECT_EQ(Std(panel.KeyEdit->text()), "F3");
    EXPECT_TRUE(panel.SequenceMessage->text().isEmpty());
}

// The colour a key's cap shows on screen: the panel as drawn, the cap's most frequent colour
// around the cell's centre (the name's ink left aside).
QColor ShownCapColour(TKeyMapperPanel& panel, TKeyCell cell)
{
    const QImage shown = panel.grab().toImage();
    const TCellRect r = panel.KeyboardManager()->Core().Geometry().CellRect(cell);
    const QPoint origin = panel.KBIMage->mapTo(&panel, QPoint(0, 0));
    std::map<QRgb, int> counts;
    for (int y = r.top + 4; y < r.top + r.height - 4; ++y)
        for (int x = r.left + 4; x < r.left + r.width - 4; ++x)
            ++counts[shown.pixel(origin + QPoint(x, y))];
    return QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                               return a.second < b.second;
                           })->first);
}

// Reads as the colour of that hue: near it, strong and light.
bool ReadsAs(QColor colour, int hue)
{
    return std::abs(colour.hsvHue() - hue) <= 10 && colour.hsvSaturationF() > 0.8 && colour.valueF() > 0.8;
}

std::string Describe(QColor colour)
{
    return colour.name().toStdString();
}

TEST_F(KeyMapperPanelTest, TheKeyUnderThePointerShowsYellowAndABoundKeyLimeAtOnce)
{
    constexpr int kYellow = 60, kLime = 120;
    panel.show();
    panel.LoadProfileKeyMap("KEYMAP_EX-F2=x\r\n");
    QTest::mouseClick(panel.KeyButton, Qt::LeftButton);
    const TKeyCell f1{2, 0}, f2{3, 0}, f3{4, 0};
    const TCellRect rect = panel.KeyboardManager()->Core().Geometry().CellRect(f3);
    const QPoint onF3(rect.left + rect.width / 2, rect.top + rect.height / 2);
    QTest::mouseMove(panel.KBIMage, onF3);
    QMouseEvent move(QEvent::MouseMove, onF3, panel.KBIMage->mapToGlobal(onF3), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel.KBIMage, &move);
    EXPECT_PRED2(ReadsAs, ShownCapColour(panel, f3), kYellow) << Describe(ShownCapColour(panel, f3));
    EXPECT_PRED2(ReadsAs, ShownCapColour(panel, f2), kLime) << Describe(ShownCapColour(panel, f2));

    // Clicked, F3 is the key being mapped: its sequence shows it lime as it is typed, F2 stays
    // lime, F1 stays as it was.
    const QColor unbound = ShownCapColour(panel, f1);
    QTest::mouseClick(panel.KBIMage, Qt::LeftButton, {}, onF3);
    ASSERT_TRUE(panel.KeySequenceEdit->hasFocus());
    QTest::keyClicks(panel.KeySequenceEdit, "ab");
    EXPECT_PRED2(ReadsAs, ShownCapColour(panel, f3), kLime) << Describe(ShownCapColour(panel, f3));
    EXPECT_PRED2(ReadsAs, ShownCapColour(panel, f2), kLime) << Describe(ShownCapColour(panel, f2));
    EXPECT_EQ(ShownCapColour(panel, f1), unbound);
    // While the sequence is typed the keyboard does not follow the pointer.
    const TCellRect f1Rect = panel.KeyboardManager()->Core().Geometry().CellRect(f1);
    const QPoint onF1(f1Rect.left + f1Rect.width / 2, f1Rect.top + f1Rect.height / 2);
    QMouseEvent moveToF1(QEvent::MouseMove, onF1, panel.KBIMage->mapToGlobal(onF1), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.KBIMage, &moveToF1);
    EXPECT_EQ(ShownCapColour(panel, f1), unbound);
    EXPECT_EQ(Std(panel.KeyEdit->text()), "F3");
    // Emptied, it is unbound again at once.
    panel.KeySequenceEdit->selectAll();
    QTest::keyClick(panel.KeySequenceEdit, Qt::Key_Backspace);
    EXPECT_EQ(ShownCapColour(panel, f3), unbound);
}

// Picks a file in the open-file dialog that the next step opens, as a user would.
void AnswerFileDialog(const QString& path)
{
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // as OK does
    });
}

TEST_F(KeyMapperPanelTest, AfterAnImportTheFieldsShowTheImportedTable)
{
    const TempDirectory scratch;
    const std::string path = scratch.Path() + "keys.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "KEYMAP_EX-F3=bye#$013\r\n";
    }
    panel.show();
    panel.LoadProfileKeyMap("KEYMAP_EX-F2=hello#$013\r\n");
    QTest::mouseClick(panel.KeyButton, Qt::LeftButton);
    panel.KeyboardManager()->SelectCell({3, 0}); // F2
    EXPECT_EQ(Std(panel.KeySequenceEdit->text()), "hello<CR>");
    AnswerFileDialog(QString::fromStdString(path));
    QTest::mouseClick(panel.Button3, Qt::LeftButton);
    EXPECT_EQ(panel.EditingTable().Entry(113, 0), "");
    EXPECT_EQ(Std(panel.KeyEdit->text()), "F2");
    EXPECT_EQ(Std(panel.KeySequenceEdit->text()), "") << "F2 is no longer mapped";
    panel.KeyboardManager()->SelectCell({4, 0}); // F3
    EXPECT_EQ(Std(panel.KeySequenceEdit->text()), "bye<CR>");
}

// The strongest contrast between the cap's colour and any pixel of its name.
double LabelContrast(const QImage& picture, const TKeyCap& cap)
{
    const QColor background = picture.pixelColor(cap.labelRect.topLeft() + QPoint(2, 2));
    double best = 1;
    for (int y = cap.labelRect.top(); y <= cap.labelRect.bottom(); ++y)
        for (int x = cap.labelRect.left(); x <= cap.labelRect.right(); ++x)
            best = std::max(best, ContrastRatio(background, picture.pixelColor(x, y)));
    return best;
}

TEST_F(KeyMapperPanelTest, EveryNameFitsItsKeyAndStandsOutInEveryTint)
{
    const std::vector<TKeyCap> caps = KeyboardCaps();
    QStringList names;
    for (const TKeyCap& cap : caps) {
        names << cap.label;
        // Drawn, the name keeps clear of the cap's edges and is no smaller than 8 pixels,
        // squeezed to no less than three quarters of its width.
        const QFontMetrics metrics(cap.font);
        EXPECT_LE(metrics.horizontalAdvance(cap.label) * cap.squeeze, cap.labelRect.width() - 2)
            << Std(cap.label);
        EXPECT_LE(metrics.height(), cap.labelRect.height()) << Std(cap.label);
        EXPECT_GE(cap.font.pixelSize(), 8) << Std(cap.label);
        EXPECT_GE(cap.squeeze, 0.75) << Std(cap.label);
    }
    for (const QString name : {"Home", "PgUp", "PgDn", "End", "Shift", "Ctrl", "Alt", "Enter", "\u2192"})
        EXPECT_TRUE(names.contains(name)) << Std(name);

    panel.show();
    panel.LoadProfileKeyMap("KEYMAP_EX-F2=x\r\n");
    QTest::mouseClick(panel.KeyButton, Qt::LeftButton);
    TKeyBoardMapperMgr& keyboard = *panel.KeyboardManager();
    const auto capOf = [&caps](TKeyCell cell) {
        return *std::find_if(caps.begin(), caps.end(), [cell](const TKeyCap& cap) {
            return std::find(cap.cells.begin(), cap.cells.end(), cell) != cap.cells.end();
        });
    };
    const TKeyCell home{17, 1}, f2{3, 0}, shift{0, 4};
    keyboard.SelectCell(home); // yellow under the pointer
    keyboard.SelectCell(shift);
    const TCellRect shiftRect = keyboard.Core().Geometry().CellRect(shift);
    QTest::mouseClick(panel.KBIMage, Qt::LeftButton, {},
                      QPoint(shiftRect.left + shiftRect.width / 2, shiftRect.top + shiftRect.height / 2));
    ASSERT_NE(keyboard.Core().Modifiers() & kKeyShift, 0); // blue
    panel.LoadProfileKeyMap("KEYMAP_EX-Shift+F2=x\r\n");   // lime under Shift
    keyboard.SelectCell(home);
    const QImage& picture = keyboard.Picture();
    EXPECT_EQ(picture.pixelColor(capOf(shift).labelRect.topLeft() + QPoint(2, 2)).blue(), 0xF0);
    EXPECT_EQ(picture.pixelColor(capOf(shift).labelRect.topLeft() + QPoint(2, 2)).red(), 0);
    for (const TKeyCell cell : {home, f2, shift})
        EXPECT_GE(LabelContrast(picture, capOf(cell)), 4.5) << Std(capOf(cell).label);
}

TEST_F(KeyMapperPanelTest, KeyFieldPicksAKeyByPressingIt)
{
    editingIsLive = false;
    panel.show();
    panel.LoadProfileKeyMap("KEYMAP_EX-Ctrl+F2=<#$062\r\n");
    // A window shortcut on the same combination does not take the key from the field.
    auto* shortcut = new QAction(&panel);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    panel.addAction(shortcut);
    bool shortcutFired = false;
    QObject::connect(shortcut, &QAction::triggered, [&] { shortcutFired = true; });
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.KeyEdit->setFocus();
    QTest::keyClick(panel.KeyEdit, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(Std(panel.KeyEdit->text()), "Ctrl+F2");
    EXPECT_FALSE(shortcutFired);
    EXPECT_EQ(Std(panel.KeySequenceEdit->text()), "<60><62>") << "brackets shown as codes";
    panel.KeySequenceEdit->setFocus();
    QTest::keyClicks(panel.KeySequenceEdit, "x");
    EXPECT_EQ(panel.EditingTable().Entry(113, ModifierIndex(kKeyCtrl)), "<>x");
    EXPECT_EQ(live.Entry(113, ModifierIndex(kKeyCtrl)), "") << "another connection is in use";
}

TEST_F(KeyMapperPanelTest, ExportAndImportFiles)
{
    const TempDirectory scratch;
    const std::filesystem::path directory = scratch.Path();
    const std::string path = (directory / "keys.txt").string();
    panel.EditingTable().SetEntry(65, ModifierIndex(kKeyAlt), "echo #$065\r");
    panel.ExportFile(path);
    panel.LoadProfileKeyMap("");
    panel.ImportFile(path);
    EXPECT_EQ(panel.EditingTable().Entry(65, ModifierIndex(kKeyAlt)), "echo #$065\r");
    EXPECT_EQ(live.Entry(65, ModifierIndex(kKeyAlt)), "echo #$065\r");
    EXPECT_THROW(panel.ImportFile((directory / "missing.txt").string()), std::runtime_error);
    EXPECT_EQ(panel.EditingTable().Entry(65, ModifierIndex(kKeyAlt)), "echo #$065\r");
}

} // namespace
