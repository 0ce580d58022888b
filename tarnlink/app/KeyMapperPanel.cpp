#include "tarnlink/app/KeyMapperPanel.h"

#include "tarnlink/app/FileNameText.h"
#include "tarnlink/app/Latin1Text.h"
#include "tarnlink/app/QtVirtualKeys.h"
#include "tarnlink/app/TarnPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr QRgb kCapFill = 0xF0F0F0;

QRect ToQRect(const TCellRect& r)
{
    return {r.left, r.top, r.width, r.height};
}

// The short label a key cap has room for.
QString CapLabel(int keyCode)
{
    std::string name = KeyName(keyCode);
    if (name.rfind("Num ", 0) == 0 && keyCode != 144)
        name = name.substr(4);
    if (name == "Caps Lock")
        name = "Caps";
    if (name == "Equal")
        name = "=";
    // The arrow keys show arrows, as on a keyboard; "Right" is wider than its cap.
    static const std::pair<const char*, const char16_t*> kArrows[] = {
        {"Left", u"\u2190"}, {"Up", u"\u2191"}, {"Right", u"\u2192"}, {"Down", u"\u2193"}};
    for (const auto& [key, arrow] : kArrows)
        if (name == key)
            return QString::fromUtf16(arrow);
    return QString::fromLatin1(name.c_str());
}

// The name centred on its cap, squeezed sideways when it is wider than the cap.
void DrawCapLabel(QPainter& painter, const TKeyCap& cap)
{
    painter.save();
    painter.setFont(cap.font);
    const QPointF centre = QRectF(cap.labelRect).center();
    painter.translate(centre);
    painter.scale(cap.squeeze, 1);
    const QRectF box(-cap.labelRect.width() / cap.squeeze / 2, -cap.labelRect.height() / 2.0,
                     cap.labelRect.width() / cap.squeeze, cap.labelRect.height());
    painter.drawText(box, Qt::AlignCenter, cap.label);
    painter.restore();
}

} // namespace

std::vector<TKeyCap> KeyboardCaps()
{
    const TKeyboardGeometry geometry;
    std::vector<TKeyCap> caps;
    bool drawn[kKeyboardRows][kKeyboardColumns] = {};
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column) {
            const TKeyCell cell{column, row};
            if (drawn[row][column] || IsGap(cell) || KeyCodeAt(cell) == 0)
                continue;
            // One key cap over the cells of the key that touch each other (the tall Enter is an
            // L; the Shift, Ctrl and Alt keys on both sides are separate caps).
            TKeyCap cap;
            std::vector<TKeyCell>& cells = cap.cells;
            cells.push_back(cell);
            drawn[row][column] = true;
            for (size_t i = 0; i < cells.size(); ++i)
                for (TKeyCell other : LinkedCells(cell))
                    if (!drawn[other.row][other.column] &&
                        std::abs(other.column - cells[i].column) + std::abs(other.row - cells[i].row) == 1) {
                        cells.push_back(other);
                        drawn[other.row][other.column] = true;
                    }
            const int bottomRow = std::max_element(cells.begin(), cells.end(), [](TKeyCell a, TKeyCell b) {
                                      return a.row < b.row;
                                  })->row;
            auto inCap = [&cells](int c, int r) {
                return std::find(cells.begin(), cells.end(), TKeyCell{c, r}) != cells.end();
            };
            for (TKeyCell part : cells) {
                // Inset only where the cap ends, so the cells of one key join without seams.
                const QRect rect = ToQRect(geometry.CellRect(part))
                                       .adjusted(inCap(part.column - 1, part.row) ? 0 : 2,
                                                 inCap(part.column, part.row - 1) ? 0 : 2,
                                                 inCap(part.column + 1, part.row) ? 0 : -2,
                                                 inCap(part.column, part.row + 1) ? 0 : -2);
                QPainterPath piece;
                piece.addRect(rect);
                cap.outline = cap.outline.united(piece);
                if (part.row == bottomRow)
                    cap.labelRect = cap.labelRect.united(rect);
            }
            cap.outline = cap.outline.simplified();
            cap.label = CapLabel(KeyCodeAt(cell));
            // The name keeps a pixel clear of the cap's edge on both sides: a long one ("Home",
            // "PgUp") is a size smaller and, if need be, squeezed sideways, so it stays readable.
            const int room = cap.labelRect.width() - 2;
            cap.font.setPixelSize(9);
            if (QFontMetrics(cap.font).horizontalAdvance(cap.label) > room)
                cap.font.setPixelSize(8);
            const int width = QFontMetrics(cap.font).horizontalAdvance(cap.label);
            cap.squeeze = width > room ? static_cast<double>(room) / width : 1.0;
            caps.push_back(std::move(cap));
        }
    return caps;
}

QImage DrawKeyboardPicture(const std::vector<TKeyCap>& caps)
{
    QImage picture(588, 140, QImage::Format_RGB32);
    picture.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TKeyCap& cap : caps) {
        painter.setPen(QColor(0x20, 0x20, 0x20));
        painter.setBrush(QColor::fromRgb(kCapFill));
        painter.drawPath(cap.outline);
        DrawCapLabel(painter, cap);
    }
    return picture;
}

namespace {

// WCAG's relative luminance of an sRGB colour.
double Luminance(QColor colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

} // namespace

double ContrastRatio(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ContrastingInk(QColor background)
{
    return ContrastRatio(background, Qt::black) >= ContrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

TKeyBoardMapperMgr::TKeyBoardMapperMgr(QLabel& image, const TKeyTable& editing,
                                       std::function<void(int, uint8_t)> cellSelected,
                                       std::function<void(int, int)> keyClicked)
    : image_(image), caps_(KeyboardCaps()),
      core_(editing, *this, std::move(cellSelected), std::move(keyClicked))
{
    back_ = image_.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    picture_ = back_;
    image_.setMouseTracking(true);
    image_.installEventFilter(this);
}

void TKeyBoardMapperMgr::ResetKeyboard()
{
    core_.ResetKeyboard();
    Show();
}

void TKeyBoardMapperMgr::SelectCell(TKeyCell cell)
{
    core_.Select(cell);
    Show();
}

void TKeyBoardMapperMgr::BindingChanged(int keyCode)
{
    core_.BindingChanged(keyCode);
    Show();
}

void TKeyBoardMapperMgr::SetFollowsPointer(bool on)
{
    followsPointer_ = on;
}

void TKeyBoardMapperMgr::Tint(TKeyCell cell, uint32_t colour)
{
    const QRect rect = ToQRect(core_.Geometry().CellRect(cell));
    QPainter painter(&picture_);
    painter.drawImage(rect.topLeft(), back_, rect);
    // Merge copy: the untouched picture AND the tint colour.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.fillRect(rect, QColor::fromRgb(colour));
    // The name darkened with its cap would be lost on a dark tint (the modifiers' blue): it is
    // written again in the ink that stands out against the tinted cap.
    const auto cap = std::find_if(caps_.begin(), caps_.end(), [cell](const TKeyCap& c) {
        return std::find(c.cells.begin(), c.cells.end(), cell) != c.cells.end();
    });
    if (cap == caps_.end())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    painter.setPen(ContrastingInk(QColor::fromRgb(kCapFill & colour)));
    DrawCapLabel(painter, *cap);
}

void TKeyBoardMapperMgr::Restore(TKeyCell cell)
{
    const QRect rect = ToQRect(core_.Geometry().CellRect(cell));
    QPainter painter(&picture_);
    painter.drawImage(rect.topLeft(), back_, rect);
}

void TKeyBoardMapperMgr::Show()
{
    image_.setPixmap(QPixmap::fromImage(picture_));
}

bool TKeyBoardMapperMgr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &image_ && followsPointer_) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            core_.MouseMove(at.x(), at.y());
            Show();
            break;
        }
        case QEvent::Leave:
            core_.MouseLeave();
            Show();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                core_.Click();
                Show();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

TKeyMapperPanel::TKeyMapperPanel(TKeyTable& editing, TKeyTable& live, std::function<bool()> editingIsLive,
                                 QWidget* parent)
    : QWidget(parent), editing_(editing), live_(live), editingIsLive_(std::move(editingIsLive))
{
    // Compact, so that the fields and the whole keyboard fit the tab at the window's first size.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Key", this), 0, 0);
    KeyEdit = new QLineEdit(this);
    KeyEdit->setObjectName("KeyEdit");
    KeyEdit->installEventFilter(this);
    layout->addWidget(KeyEdit, 0, 1);
    layout->addWidget(new QLabel("Sequence", this), 0, 2);
    KeySequenceEdit = new QLineEdit(this);
    KeySequenceEdit->setObjectName("KeySequenceEdit");
    KeySequenceEdit->installEventFilter(this);
    layout->addWidget(KeySequenceEdit, 0, 3);
    layout->setColumnStretch(3, 1);

    KeyButton = new QPushButton("Show &Keys", this);
    Button3 = new QPushButton("Im&port", this);
    Button4 = new QPushButton("E&xport", this);
    layout->addWidget(KeyButton, 0, 4);
    layout->addWidget(Button3, 0, 5);
    layout->addWidget(Button4, 0, 6);

    SequenceMessage = new QLabel(this);
    SequenceMessage->setObjectName("SequenceMessage");
    layout->addWidget(SequenceMessage, 1, 0, 1, 7);

    KeyPanel = new QWidget(this);
    auto* keyLayout = new QHBoxLayout(KeyPanel);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    KBIMage = new QLabel(KeyPanel);
    KBIMage->setObjectName("KBIMage");
    KBIMage->setFixedSize(588, 140);
    KBIMage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    keyLayout->addWidget(KBIMage);
    keyLayout->addStretch();
    KeyPanel->hide();
    layout->addWidget(KeyPanel, 2, 0, 1, 7);

    connect(KeyButton, &QPushButton::clicked, this, &TKeyMapperPanel::KeyButtonClick);
    connect(Button3, &QPushButton::clicked, this, &TKeyMapperPanel::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TKeyMapperPanel::Button4Click);
    connect(KeySequenceEdit, &QLineEdit::textEdited, this, &TKeyMapperPanel::KeySequenceEditChange);
}

TKeyMapperPanel::~TKeyMapperPanel() = default;

void TKeyMapperPanel::LoadProfileKeyMap(std::string_view keyMapText)
{
    LoadKeyMap(editing_, keyMapText);
    EditingTableLoaded();
}

void TKeyMapperPanel::EditingTableLoaded()
{
    if (keyboard_)
        keyboard_->ResetKeyboard();
    ShowKeyAgain();
}

void TKeyMapperPanel::ImportFile(const std::string& path)
{
    const std::string lines = ReadKeyMapFile(path);
    LoadKeyMap(editing_, lines);
    if (editingIsLive_ && editingIsLive_())
        LoadKeyMap(live_, lines);
    if (keyboard_)
        keyboard_->ResetKeyboard();
    ShowKeyAgain();
}

void TKeyMapperPanel::ShowKeyAgain()
{
    // The fields show the table as it is now, not the binding the key had before.
    const TKeyCombination key = TextToShortCut(KeyEdit->text().toLatin1().toStdString());
    if (key.keyCode != 0)
        ShowKey(key.keyCode, key.shift);
    else
        KeySequenceEdit->clear();
    if (targetKey_ >= 0)
        entryBeforeEdit_ = editing_.Entry(targetKey_, targetIndex_);
}

void TKeyMapperPanel::ExportFile(const std::string& path) const
{
    WriteKeyMapFile(path, editing_);
}

void TKeyMapperPanel::KeyButtonClick()
{
    if (!keyboard_) {
        // Drawn when first shown: most sessions never open the keyboard.
        KBIMage->setPixmap(QPixmap::fromImage(DrawKeyboardPicture()));
        keyboard_ = std::make_unique<TKeyBoardMapperMgr>(
            *KBIMage, editing_, [this](int key, uint8_t shift) { CellSelected(key, shift); },
            [this](int key, int index) { KeyClicked(key, index); });
        keyboard_->ResetKeyboard();
    }
    const bool show = KeyPanel->isHidden();
    KeyPanel->setVisible(show);
    KeyButton->setText(show ? "Hide &Keys" : "Show &Keys");
}

void TKeyMapperPanel::Button3Click()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), "Text Files (*.txt)");
    if (path.isEmpty())
        return;
    try {
        ImportFile(FileNameBytes(path));
    } catch (const std::exception& error) {
        TQtTarnPrompts prompts;
        ShowException(prompts, this, error);
    }
}

void TKeyMapperPanel::Button4Click()
{
    const QString path = QFileDialog::getSaveFileName(this, QString(), QString(), "Text File (*.txt)");
    if (path.isEmpty())
        return;
    try {
        ExportFile(FileNameBytes(path));
    } catch (const std::exception& error) {
        TQtTarnPrompts prompts;
        ShowException(prompts, this, error);
    }
}

void TKeyMapperPanel::KeySequenceEditChange()
{
    if (targetKey_ < 0)
        return;
    try {
        SetEntry(DecodeKeySequence(DisplayToKeySequence(KeySequenceEdit->text().toLatin1().toStdString())));
    } catch (const EKeySequenceError& error) {
        // Nothing of a text that cannot be stored is taken: the key keeps the binding it had
        // before this edit, and the field keeps the text for correcting.
        SetEntry(entryBeforeEdit_);
        SequenceMessage->setText(QString::fromUtf8(error.what()));
        return;
    }
    SequenceMessage->clear();
}

void TKeyMapperPanel::SetEntry(const std::string& entry)
{
    editing_.SetEntry(targetKey_, targetIndex_, entry);
    if (editingIsLive_ && editingIsLive_())
        live_.SetEntry(targetKey_, targetIndex_, entry);
    if (keyboard_)
        keyboard_->BindingChanged(targetKey_);
}

void TKeyMapperPanel::SetEditTarget(int keyCode, int modifierIndex)
{
    targetKey_ = keyCode;
    targetIndex_ = modifierIndex;
    entryBeforeEdit_ = editing_.Entry(keyCode, modifierIndex);
}

void TKeyMapperPanel::ShowKey(int keyCode, uint8_t shift)
{
    KeyEdit->setText(Latin1(ShortCutToText(keyCode, shift)));
    KeySequenceEdit->setText(
        Latin1(KeySequenceToDisplay(EncodeKeySequence(editing_.Entry(keyCode, ModifierIndex(shift))))));
    // The warning belonged to the text just replaced.
    SequenceMessage->clear();
}

void TKeyMapperPanel::CellSelected(int keyCode, uint8_t shift)
{
    if (keyCode != 0 && QApplication::focusWidget() != KeyEdit)
        ShowKey(keyCode, shift);
}

void TKeyMapperPanel::KeyClicked(int keyCode, int modifierIndex)
{
    SetEditTarget(keyCode, modifierIndex);
    if (keyCode < 16 || (keyCode > 18 && keyCode != 20))
        KeySequenceEdit->setFocus();
}

bool TKeyMapperPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == KeyEdit && event->type() == QEvent::ShortcutOverride) {
        // Every combination is a key to pick here, also one the menus use as a shortcut.
        event->accept();
        return true;
    }
    if (watched == KeyEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int keyCode = VirtualKeyOf(*key);
        if (keyCode != 0) {
            const uint8_t shift = ShiftOf(key->modifiers());
            ShowKey(keyCode, shift);
            // The key shown is the one the sequence field edits next, as a click on it would.
            SetEditTarget(keyCode, ModifierIndex(shift));
            if (keyboard_)
                if (const auto cell = FirstCellOf(keyCode))
                    keyboard_->SelectCell(*cell);
        }
        return true; // the field shows key names only; nothing is typed into it
    }
    if (watched == KeySequenceEdit) {
        if (event->type() == QEvent::FocusIn) {
            if (keyboard_)
                keyboard_->SetFollowsPointer(false);
        } else if (event->type() == QEvent::FocusOut) {
            targetKey_ = targetIndex_ = -1;
            // The edit is over; a text that could not be stored was not, and its warning goes.
            SequenceMessage->clear();
            if (keyboard_) {
                keyboard_->SetFollowsPointer(true);
                keyboard_->ResetKeyboard();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
