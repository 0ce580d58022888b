// The key mapper as the Connections tab shows it: the key field, the key-sequence field, the
// on-screen keyboard behind "Show &Keys" (TKeyBoardMapperMgr paints it), and import and export of
// key-map files. It edits the editing table and, while the profile being edited is the one
// chosen to connect to, the live table too.
#pragma once

#include "tarnlink/core/KeyboardLayout.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// One key cap of the keyboard picture: the cells it covers, its outline, and its name drawn
// small enough to fit the cap.
struct TKeyCap
{
    std::vector<TKeyCell> cells;
    QPainterPath outline;
    QRect labelRect;
    QString label;
    QFont font;
    double squeeze = 1; // sideways scale of the name, at most 1
};
// Every key cap of the grid, row by row.
std::vector<TKeyCap> KeyboardCaps();
// The keyboard picture (588 x 140) with every key of the grid drawn and named.
QImage DrawKeyboardPicture(const std::vector<TKeyCap>& caps = KeyboardCaps());
// Black or white, whichever stands out more against the background.
QColor ContrastingInk(QColor background);
// The contrast ratio of two colours, 1 to 21, by their relative luminance.
double ContrastRatio(QColor a, QColor b);

// Draws the on-screen keyboard's tints on the image control and turns its mouse events into
// pointer moves and clicks of the keyboard core.
class TKeyBoardMapperMgr : public QObject, public TKeyboardCanvas
{
    Q_OBJECT
public:
    TKeyBoardMapperMgr(QLabel& image, const TKeyTable& editing,
                       std::function<void(int keyCode, uint8_t shift)> cellSelected,
                       std::function<void(int keyCode, int modifierIndex)> keyClicked);

    void ResetKeyboard();
    // Selects a cell as a pointer moving onto it does.
    void SelectCell(TKeyCell cell);
    // A binding of the key changed: it shows at once.
    void BindingChanged(int keyCode);
    // While off, the keyboard does not follow the pointer (a key sequence is being typed); it keeps
    // showing its colours, which a disabled image would grey out.
    void SetFollowsPointer(bool on);
    const TKeyboardMapperCore& Core() const { return core_; }
    // What the image control shows now.
    const QImage& Picture() const { return picture_; }

    void Tint(TKeyCell cell, uint32_t colour) override;
    void Restore(TKeyCell cell) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();

    QLabel& image_;
    QImage back_;
    QImage picture_;
    std::vector<TKeyCap> caps_;
    TKeyboardMapperCore core_;
    bool followsPointer_ = true;
};

class TKeyMapperPanel : public QWidget
{
    Q_OBJECT
public:
    // editing is the table of the profile being edited, live the table the terminal uses;
    // editingIsLive tells whether the profile being edited is the connection chosen to connect to.
    TKeyMapperPanel(TKeyTable& editing, TKeyTable& live, std::function<bool()> editingIsLive,
                    QWidget* parent = nullptr);
    ~TKeyMapperPanel() override;

    TKeyTable& EditingTable() { return editing_; }
    // A profile's key-map lines into the editing table (another profile is shown).
    void LoadProfileKeyMap(std::string_view keyMapText);
    // The editing table was filled anew from elsewhere: the keyboard and the fields show it.
    void EditingTableLoaded();

    // Import and export without their file dialogs; both throw std::runtime_error.
    void ImportFile(const std::string& path);
    void ExportFile(const std::string& path) const;

    TKeyBoardMapperMgr* KeyboardManager() { return keyboard_.get(); }

    QLineEdit* KeyEdit;
    QLineEdit* KeySequenceEdit;
    QPushButton* KeyButton;
    QWidget* KeyPanel;
    QLabel* KBIMage;
    QPushButton* Button3;
    QPushButton* Button4;
    // Why the last typed sequence was not taken; empty when it was.
    QLabel* SequenceMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeyButtonClick();
    void Button3Click();
    void Button4Click();
    void KeySequenceEditChange();
    void CellSelected(int keyCode, uint8_t shift);
    void KeyClicked(int keyCode, int modifierIndex);
    void ShowKey(int keyCode, uint8_t shift);
    // The key the sequence field edits from now on; its binding as it is before the edit.
    void SetEditTarget(int keyCode, int modifierIndex);
    void SetEntry(const std::string& entry);
    // The key field's key shown again from the editing table (after it was loaded anew).
    void ShowKeyAgain();

    TKeyTable& editing_;
    TKeyTable& live_;
    std::function<bool()> editingIsLive_;
    std::unique_ptr<TKeyBoardMapperMgr> keyboard_;
    int targetKey_ = -1;
    int targetIndex_ = -1;
    std::string entryBeforeEdit_;
};
