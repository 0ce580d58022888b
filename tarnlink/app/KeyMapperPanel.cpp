#include "KeyMapperPanel.h"

#include "QtVirtualKeys.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

namespace {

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
    return QString::fromLatin1(name.c_str());
}

QString Latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QImage DrawKeyboardPicture()
{
    QImage picture(588, 140, QImage::Format_RGB32);
    picture.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const TKeyboardGeometry geometry;
    bool drawn[kKeyboardRows][kKeyboardColumns] = {};
    for (int row = 0; row < kKeyboardRows; ++row)
        for (int column = 0; column < kKeyboardColumns; ++column) {
            const TKeyCell cell{column, row};
            if (drawn[row][column] || IsGap(cell) || KeyCodeAt(cell) == 0)
                continue;
            // One key cap over the cells of the key that touch each other (the tall Enter is an
            // L; the Shift, Ctrl and Alt keys on both sides are separate caps).
            std::vector<TKeyCell> cap{cell};
            drawn[row][column] = true;
            for (size_t i = 0; i < cap.size(); ++i)
                for (TKeyCell other : LinkedCells(cell))
                    if (!drawn[other.row][other.column] &&
                        std::abs(other.column - cap[i].column) + std::abs(other.row - cap[i].row) == 1) {
                        cap.push_back(other);
                        drawn[other.row][other.column] = true;
                    }
            QPainterPath outline;
            QRect label;
            const int bottomRow = std::max_element(cap.begin(), cap.end(), [](TKeyCell a, TKeyCell b) {
                                      return a.row < b.row;
                                  })->row;
            auto inCap = [&cap](int column, int row) {
                return std::find(cap.begin(), cap.end(), TKeyCell{column, row}) != cap.end();
            };
            for (TKeyCell part : cap) {
                // Inset only where the cap ends, so the cells of one key join without seams.
                const QRect rect = ToQRect(geometry.CellRect(part))
                                       .adjusted(inCap(part.column - 1, part.row) ? 0 : 2,
                                                 inCap(part.column, part.row - 1) ? 0 : 2,
                                                 inCap(part.column + 1, part.row) ? 0 : -2,
                                                 inCap(part.column, part.row + 1) ? 0 : -2);
                QPainterPath piece;
                piece.addRect(rect);
                outline = outline.united(piece);
                if (part.row == bottomRow)
                    label = label.united(rect);
            }
            painter.setPen(QColor(0x20, 0x20, 0x20));
            painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
            painter.drawPath(outline.simplified());
            painter.drawText(label, Qt::AlignCenter, CapLabel(KeyCodeAt(cell)));
        }
    return picture;
}

TKeyBoardMapperMgr::TKeyBoardMapperMgr(QLabel& image, const TKeyTable& editing,
                                       std::function<void(int, uint8_t)> cellSelected,
                                       std::function<void(int, int)> keyClicked)
    : image_(image), core_(editing, *this, std::move(cellSelected), std::move(keyClicked))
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

void TKeyBoardMapperMgr::Tint(TKeyCell cell, uint32_t colour)
{
    const QRect rect = ToQRect(core_.Geometry().CellRect(cell));
    QPainter painter(&picture_);
    painter.drawImage(rect.topLeft(), back_, rect);
    // Merge copy: the untouched picture AND the tint colour.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.fillRect(rect, QColor::fromRgb(colour));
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
    if (watched == &image_) {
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

TKeyMapperPanel::TKeyMapperPanel(TKeyTable& live, std::function<bool()> editingIsLive, QWidget* parent)
    : QWidget(parent), live_(live), editingIsLive_(std::move(editingIsLive))
{
    auto* layout = new QGridLayout(this);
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

    auto* buttons = new QHBoxLayout;
    KeyButton = new QPushButton("Show &Keys", this);
    Button3 = new QPushButton("Im&port", this);
    Button4 = new QPushButton("E&xport", this);
    buttons->addWidget(KeyButton);
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 0, 1, 4);

    SequenceMessage = new QLabel(this);
    SequenceMessage->setObjectName("SequenceMessage");
    layout->addWidget(SequenceMessage, 2, 0, 1, 4);

    KeyPanel = new QWidget(this);
    auto* keyLayout = new QHBoxLayout(KeyPanel);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    KBIMage = new QLabel(KeyPanel);
    KBIMage->setObjectName("KBIMage");
    KBIMage->setFixedSize(588, 140);
    KBIMage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    KBIMage->setPixmap(QPixmap::fromImage(DrawKeyboardPicture()));
    keyLayout->addWidget(KBIMage);
    keyLayout->addStretch();
    KeyPanel->hide();
    layout->addWidget(KeyPanel, 3, 0, 1, 4);

    connect(KeyButton, &QPushButton::clicked, this, &TKeyMapperPanel::KeyButtonClick);
    connect(Button3, &QPushButton::clicked, this, &TKeyMapperPanel::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TKeyMapperPanel::Button4Click);
    connect(KeySequenceEdit, &QLineEdit::textEdited, this, &TKeyMapperPanel::KeySequenceEditChange);
}

TKeyMapperPanel::~TKeyMapperPanel() = default;

void TKeyMapperPanel::LoadProfileKeyMap(std::string_view keyMapText)
{
    LoadKeyMap(editing_, keyMapText);
    if (keyboard_)
        keyboard_->ResetKeyboard();
}

void TKeyMapperPanel::ImportFile(const std::string& path)
{
    const std::string lines = ReadKeyMapFile(path);
    LoadKeyMap(editing_, lines);
    if (editingIsLive_ && editingIsLive_())
        LoadKeyMap(live_, lines);
    if (keyboard_)
        keyboard_->ResetKeyboard();
}

void TKeyMapperPanel::ExportFile(const std::string& path) const
{
    WriteKeyMapFile(path, editing_);
}

void TKeyMapperPanel::KeyButtonClick()
{
    if (!keyboard_) {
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
        ImportFile(path.toStdString());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QApplication::applicationName(), QString::fromLocal8Bit(error.what()));
    }
}

void TKeyMapperPanel::Button4Click()
{
    const QString path = QFileDialog::getSaveFileName(this, QString(), QString(), "Text File (*.txt)");
    if (path.isEmpty())
        return;
    try {
        ExportFile(path.toStdString());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QApplication::applicationName(), QString::fromLocal8Bit(error.what()));
    }
}

void TKeyMapperPanel::KeySequenceEditChange()
{
    if (targetKey_ < 0)
        return;
    std::string entry;
    try {
        entry = DecodeKeySequence(DisplayToKeySequence(KeySequenceEdit->text().toLatin1().toStdString()));
    } catch (const EKeySequenceError& error) {
        // The binding keeps what it had until the text can be stored.
        SequenceMessage->setText(QString::fromLatin1(error.what()));
        return;
    }
    SequenceMessage->clear();
    editing_.SetEntry(targetKey_, targetIndex_, entry);
    if (editingIsLive_ && editingIsLive_())
        live_.SetEntry(targetKey_, targetIndex_, entry);
}

void TKeyMapperPanel::ShowKey(int keyCode, uint8_t shift)
{
    KeyEdit->setText(Latin1(ShortCutToText(keyCode, shift)));
    KeySequenceEdit->setText(
        Latin1(KeySequenceToDisplay(EncodeKeySequence(editing_.Entry(keyCode, ModifierIndex(shift))))));
}

void TKeyMapperPanel::CellSelected(int keyCode, uint8_t shift)
{
    if (keyCode != 0 && QApplication::focusWidget() != KeyEdit)
        ShowKey(keyCode, shift);
}

void TKeyMapperPanel::KeyClicked(int keyCode, int modifierIndex)
{
    targetKey_ = keyCode;
    targetIndex_ = modifierIndex;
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
            targetKey_ = keyCode;
            targetIndex_ = ModifierIndex(shift);
            if (keyboard_)
                if (const auto cell = FirstCellOf(keyCode))
                    keyboard_->SelectCell(*cell);
        }
        return true; // the field shows key names only; nothing is typed into it
    }
    if (watched == KeySequenceEdit) {
        if (event->type() == QEvent::FocusIn) {
            KBIMage->setEnabled(false);
        } else if (event->type() == QEvent::FocusOut) {
            targetKey_ = targetIndex_ = -1;
            KBIMage->setEnabled(true);
            if (keyboard_)
                keyboard_->ResetKeyboard();
        }
    }
    return QWidget::eventFilter(watched, event);
}
