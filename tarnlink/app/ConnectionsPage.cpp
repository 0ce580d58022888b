/*
 * The Connections tab: a scrolling panel of profile fields, an action grid and a key mapper, kept
 * in step with a TConnectionsEditor that holds the real state. Each user action first copies the
 * widgets into editor_.fields with TakeFields, then runs one editor operation, then redraws with
 * ShowFields and ShowGrid. Results other windows need go out through links_ (the title, the name
 * list, save, delete, errors, collected actions). Two guards stop redraws from feeding back:
 * showingGrid_ while the grid is refilled, and a signal blocker while the profile box's list is
 * swapped. The grid's columns are refitted on resize and show events, because its viewport gets
 * its real size late.
 */
#include "tarnlink/app/ConnectionsPage.h"

#include "tarnlink/app/FileNameText.h"
#include "tarnlink/app/KeyMapperPanel.h"
#include "tarnlink/app/Latin1Text.h"
#include "tarnlink/app/TarnCommonGrid.h"
#include "tarnlink/app/core/RemoteFormLogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keeps the port box to digits (and control keys); pasted text is taken as it is.
class TPortKeyFilter : public QObject
{
public:
    using QObject::QObject;
    // A key is checked only when its text is exactly one character below 256; empty or longer
    // texts and characters above Latin-1 pass. A refused key is swallowed by returning true, so
    // the line edit never sees it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (text.size() == 1 && text[0].unicode() < 256 &&
                !PortKeyAccepted(static_cast<unsigned char>(text[0].unicode())))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Names come in the editor's order, converted by FileNameText. The same list fills the profile box
// and goes to links_.profilesListed, so the two stay equal.
QStringList ConnectionNameList(const TConnectionsEditor& editor)
{
    QStringList names;
    for (const std::string& name : editor.ProfileNames())
        names << FileNameText(name);
    return names;
}

// Every widget is built before Connect wires the signals. The initial setEditText, ShowFields and
// ShowGrid therefore reach neither TitleEditChange nor StringGrid1SetEditText.
TConnectionsPage::TConnectionsPage(TConnectionsEditor& editor, TKeyTable& live,
                                   std::function<bool()> editingIsLive, Links links, QWidget* parent)
    : QWidget(parent), editor_(editor), links_(std::move(links))
{
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The page scrolls rather than raising the window's minimum height when the keyboard shows.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    pageLayout->addWidget(scroller);
    Panel1 = new QWidget;
    Panel1->setAutoFillBackground(true);
    QFont panelFont("Tahoma");
    panelFont.setPixelSize(11);
    Panel1->setFont(panelFont);
    scroller->setWidget(Panel1);

    auto* grid = new QGridLayout(Panel1);
    BuildFields(*grid);
    BuildActionPanel(live, std::move(editingIsLive));
    // The action panel and the key mapper each span all five columns below the field rows. The
    // stretch row under them keeps the content at the top.
    int row = grid->rowCount();
    grid->addWidget(ActionPanel, row++, 0, 1, 5);
    grid->addWidget(KeyMapper, row++, 0, 1, 5);
    grid->setRowStretch(row, 1);
    // The editor may have shown a profile before the page was made (the one connected to).
    TitleEdit->setEditText(FileNameText(editor_.Title()));
    // Fills the name list first, so the box's chosen entry can be found for the title just set.
    TitleEditEnter();
    ShowFields();
    ShowGrid();
    Connect();
}

void TConnectionsPage::BuildFields(QGridLayout& grid)
{
    TitleEdit = new QComboBox(Panel1);
    TitleEdit->setEditable(true);
    TitleEdit->setInsertPolicy(QComboBox::NoInsert);
    HostEdit = new QLineEdit(Panel1);
    PortEdit = new QLineEdit(Panel1);
    PortEdit->setFixedWidth(40);
    PortEdit->installEventFilter(new TPortKeyFilter(PortEdit));
    OnConnectEdit = new QLineEdit(Panel1);
    AutoLoginCheck = new QCheckBox("AutoLogin", Panel1);
    Save = new QPushButton("&Save Connection", Panel1);
    Button8 = new QPushButton("&Delete Connection", Panel1);
    QLLabel = new QLabel("Quorl Phrase", Panel1);
    QLPhraseEdit = new QLineEdit(Panel1);
    QLLabel->hide();
    QLPhraseEdit->hide();
    QuorlOption = new QComboBox(Panel1);
    QuorlOption->addItems({"No", "Version 1", "Version 2"});
    // No entry is chosen until ShowFields sets the profile's value.
    QuorlOption->setCurrentIndex(-1);
    ScrivelCheck = new QCheckBox("Scrivel.Command Check", Panel1);

    int row = 0;
    grid.addWidget(new QLabel("Connection", Panel1), row, 0);
    grid.addWidget(TitleEdit, row, 1, 1, 3);
    grid.addWidget(Save, row, 4);
    ++row;
    grid.addWidget(new QLabel("Host And Port", Panel1), row, 0);
    grid.addWidget(HostEdit, row, 1);
    grid.addWidget(new QLabel(":", Panel1), row, 2);
    grid.addWidget(PortEdit, row, 3);
    grid.addWidget(Button8, row, 4);
    ++row;
    grid.addWidget(new QLabel("On Connect", Panel1), row, 0);
    grid.addWidget(OnConnectEdit, row, 1, 1, 3);
    grid.addWidget(AutoLoginCheck, row, 4);
    ++row;
    grid.addWidget(new QLabel("Quorl", Panel1), row, 0);
    grid.addWidget(QuorlOption, row, 1);
    grid.addWidget(ScrivelCheck, row, 4);
    ++row;
    grid.addWidget(QLLabel, row, 0);
    grid.addWidget(QLPhraseEdit, row, 1, 1, 3);
}

void TConnectionsPage::BuildActionPanel(TKeyTable& live, std::function<bool()> editingIsLive)
{
    ActionPanel = new QWidget(Panel1);
    auto* actions = new QHBoxLayout(ActionPanel);
    actions->setContentsMargins(0, 0, 0, 0);
    // The 20 rows are only a start; ShowGrid resizes the grid to the editor's cells.
    StringGrid1 = new QTableWidget(20, 2, ActionPanel);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setColumnWidth(0, 182);
    StringGrid1->setColumnWidth(1, 182);
    actions->addWidget(StringGrid1, 1);
    // Two columns of buttons, in reading order, leave the tab room for the whole keyboard.
    auto* buttons = new QGridLayout;
    AddActionBtn = new QPushButton("&Add Action", ActionPanel);
    InsertActionBtn = new QPushButton("&Insert Action", ActionPanel);
    DeleteActionBtn = new QPushButton("&Delete Action", ActionPanel);
    MoveUpBtn = new QPushButton("Move &Up", ActionPanel);
    MoveDownBtn = new QPushButton("M&ove Down", ActionPanel);
    FromActionBtn = new QPushButton("<< Actions", ActionPanel);
    FromActionBtn->setToolTip("Copies Entries from Actions");
    KeyMapper = new TKeyMapperPanel(editor_.KeyMapTable(), live, std::move(editingIsLive), Panel1);
    KeyButton = KeyMapper->KeyButton;
    KeyPanel = KeyMapper->KeyPanel;
    // The seven buttons fill places 0 to 6, so rows 0 to 3, with KeyButton alone in row 3. After
    // the loop place is 7, so 7/2+1 = 4 is the empty stretch row below them.
    int place = 0;
    for (QPushButton* button :
         {AddActionBtn, InsertActionBtn, DeleteActionBtn, MoveUpBtn, MoveDownBtn, FromActionBtn, KeyButton}) {
        buttons->addWidget(button, place / 2, place % 2);
        ++place;
    }
    buttons->setRowStretch(place / 2 + 1, 1);
    actions->addLayout(buttons);
    // Both stay hidden until ShowFields asks editor_.ActionPanelVisible.
    ActionPanel->hide();
    KeyMapper->hide();
}

void TConnectionsPage::Connect()
{
    TitleEdit->installEventFilter(this);
    connect(TitleEdit, &QComboBox::editTextChanged, this, &TConnectionsPage::TitleEditChange);
    connect(Save, &QPushButton::clicked, this, &TConnectionsPage::SaveClick);
    connect(Button8, &QPushButton::clicked, this, &TConnectionsPage::Button8Click);
    connect(AddActionBtn, &QPushButton::clicked, this, &TConnectionsPage::AddActionBtnClick);
    connect(InsertActionBtn, &QPushButton::clicked, this, &TConnectionsPage::InsertActionBtnClick);
    connect(DeleteActionBtn, &QPushButton::clicked, this, &TConnectionsPage::DeleteActionBtnClick);
    connect(MoveUpBtn, &QPushButton::clicked, this, &TConnectionsPage::MoveUpBtnClick);
    connect(MoveDownBtn, &QPushButton::clicked, this, &TConnectionsPage::MoveDownBtnClick);
    connect(FromActionBtn, &QPushButton::clicked, this, &TConnectionsPage::FromActionBtnClick);
    connect(StringGrid1, &QTableWidget::cellChanged, this, &TConnectionsPage::StringGrid1SetEditText);
    connect(QuorlOption, &QComboBox::currentIndexChanged, this, &TConnectionsPage::QuorlOptionChange);
    Panel1->installEventFilter(this);
    StringGrid1->viewport()->installEventFilter(this);
}

bool TConnectionsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Focus that comes back from the box's own drop-down list is skipped. Any other focus gain
    // reloads the list from the editor's current profile names.
    if (watched == TitleEdit && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        TitleEditEnter();
    } else if ((watched == Panel1 && (event->type() == QEvent::Enter || event->type() == QEvent::Leave ||
                                      event->type() == QEvent::Resize || event->type() == QEvent::Show)) ||
               (event->type() == QEvent::Resize && watched == StringGrid1->viewport())) {
        // The grid's viewport has its real size only once the tab shows; Panel1 may see no event
        // after that, so the viewport's own resizes count too.
        FitConnectionGridColumns();
    }
    // Events are only observed here, never consumed.
    return QWidget::eventFilter(watched, event);
}

// Text goes to the editor as Latin-1 bytes, and the port stays text. The grid's current row is
// stored too, so the editor knows which row is selected.
void TConnectionsPage::TakeFields()
{
    TConnectionsEditor::Fields& fields = editor_.fields;
    fields.host = Latin1Bytes(HostEdit->text());
    fields.port = Latin1Bytes(PortEdit->text());
    fields.onConnect = Latin1Bytes(OnConnectEdit->text());
    fields.autoLogin = AutoLoginCheck->isChecked();
    fields.quorlOption = QuorlOption->currentIndex();
    fields.quorlPhrase = Latin1Bytes(QLPhraseEdit->text());
    fields.scrivelCheck = ScrivelCheck->isChecked();
    editor_.SetRow(StringGrid1->currentRow());
}

void TConnectionsPage::ShowFields()
{
    const TConnectionsEditor::Fields& fields = editor_.fields;
    HostEdit->setText(Latin1(fields.host));
    PortEdit->setText(Latin1(fields.port));
    OnConnectEdit->setText(Latin1(fields.onConnect));
    AutoLoginCheck->setChecked(fields.autoLogin);
    QuorlOption->setCurrentIndex(fields.quorlOption);
    QLPhraseEdit->setText(Latin1(fields.quorlPhrase));
    ScrivelCheck->setChecked(fields.scrivelCheck);
    // Called directly because setCurrentIndex with an unchanged index emits no
    // currentIndexChanged. The phrase row would otherwise keep the previous profile's visibility.
    QuorlOptionChange();
    ActionPanel->setHidden(!editor_.ActionPanelVisible());
    // Key maps belong to a profile: its fields show with the profile's actions.
    KeyMapper->setHidden(!editor_.ActionPanelVisible());
}

void TConnectionsPage::ShowGrid()
{
    // Set while the grid is filled, so the cellChanged signals from setItem are ignored.
    showingGrid_ = true;
    const TConnectionsEditor::Grid& cells = editor_.GridCells();
    StringGrid1->setRowCount(static_cast<int>(cells.size()));
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item =
                new QTableWidgetItem(Latin1(cells[static_cast<size_t>(row)][static_cast<size_t>(column)]));
            // Row 0 holds the headings: enabled but neither selectable nor editable.
            if (row == 0)
                item->setFlags(Qt::ItemIsEnabled);
            StringGrid1->setItem(row, column, item);
        }
    }
    // The editor's row is clamped to the last row. For example, row 5 with three rows selects row
    // 2.
    StringGrid1->setCurrentCell(std::min(editor_.Row(), StringGrid1->rowCount() - 1),
                                StringGrid1->currentColumn());
    showingGrid_ = false;
}

void TConnectionsPage::SetProfileBoxList(const QStringList& names)
{
    QStringList shown;
    for (int i = 0; i < TitleEdit->count(); ++i)
        shown << TitleEdit->itemText(i);
    // A list that stays the same is left alone: the focus comes back to the box while an entry
    // picked from its drop-down list is being taken, and refilling it then loses the pick.
    if (names == shown)
        return;
    // Kept before clear(), which empties the edit text.
    const QString title = TitleEdit->currentText();
    const QSignalBlocker blocker(TitleEdit);
    TitleEdit->clear();
    TitleEdit->addItems(names);
    // The chosen entry is the one the text names (none for a new name): picking any other entry
    // from the list is then a change of the name.
    TitleEdit->setCurrentIndex(static_cast<int>(names.indexOf(title)));
    // setCurrentIndex(-1) clears the edit text, so the typed title is put back.
    TitleEdit->setEditText(title);
}

void TConnectionsPage::ShowProfileAt(int index)
{
    // Refreshes the list first, so the index refers to the editor's current names. If the text
    // changes, editTextChanged then runs TitleEditChange, which loads that profile.
    TitleEditEnter();
    TitleEdit->setCurrentIndex(index);
}

void TConnectionsPage::TitleEditEnter()
{
    SetProfileBoxList(ConnectionNameList(editor_));
}

void TConnectionsPage::TitleEditChange()
{
    // Stores the widgets into the editor before the title switches it to another profile.
    TakeFields();
    const QString title = TitleEdit->currentText();
    // When TitleChanged returns true, the key mapper reloads the table being edited.
    if (editor_.TitleChanged(FileNameBytes(title)))
        KeyMapper->EditingTableLoaded();
    links_.titleChanged(title);
    ShowFields();
    ShowGrid();
}

void TConnectionsPage::SaveClick()
{
    TakeFields();
    // After a failed save the error is shown, and the list and links are left untouched.
    try {
        editor_.Save(FileNameBytes(TitleEdit->currentText()));
    } catch (const std::exception& e) {
        links_.showError(e);
        return;
    }
    const QStringList names = ConnectionNameList(editor_);
    // The saved name may be new, so the box and the other tabs get the refreshed list.
    // profileSaved is optional.
    SetProfileBoxList(names);
    links_.profilesListed(names);
    if (links_.profileSaved)
        links_.profileSaved(TitleEdit->currentText());
}

void TConnectionsPage::Button8Click()
{
    // Nothing happens unless editor_.Editing() is true. No fields are taken first.
    if (!editor_.Editing())
        return;
    editor_.DeleteConnection();
    const QStringList names = ConnectionNameList(editor_);
    SetProfileBoxList(names);
    links_.profilesListed(names);
    links_.profileDeleted();
}

// Shared by the five grid buttons. TakeFields passes the current row and any field edits to the
// editor before the command runs, and ShowGrid shows its result.
void TConnectionsPage::RunOnGrid(void (TConnectionsEditor::*command)())
{
    TakeFields();
    (editor_.*command)();
    ShowGrid();
}

void TConnectionsPage::AddActionBtnClick()
{
    RunOnGrid(&TConnectionsEditor::AddAction);
}

void TConnectionsPage::InsertActionBtnClick()
{
    RunOnGrid(&TConnectionsEditor::InsertAction);
}

void TConnectionsPage::DeleteActionBtnClick()
{
    RunOnGrid(&TConnectionsEditor::DeleteAction);
}

void TConnectionsPage::MoveUpBtnClick()
{
    RunOnGrid(&TConnectionsEditor::MoveUp);
}

void TConnectionsPage::MoveDownBtnClick()
{
    RunOnGrid(&TConnectionsEditor::MoveDown);
}

void TConnectionsPage::FromActionBtnClick()
{
    TakeFields();
    // Without a collectedActions link, the editor is given nullptr.
    editor_.FromActions(links_.collectedActions ? links_.collectedActions() : nullptr);
    ShowGrid();
}

void TConnectionsPage::StringGrid1SetEditText(int row, int column)
{
    // Refills done by ShowGrid are not edits.
    if (showingGrid_)
        return;
    const QTableWidgetItem* item = StringGrid1->item(row, column);
    // The editor takes the column before the row. A cell with no item is passed as empty text.
    editor_.CellEdited(column, row, item ? Latin1Bytes(item->text()) : std::string());
}

void TConnectionsPage::QuorlOptionChange()
{
    // Only index 2, "Version 2", uses a phrase. "No", "Version 1" and no choice (-1) hide it.
    const bool phrase = QuorlOption->currentIndex() == 2;
    QLLabel->setVisible(phrase);
    QLPhraseEdit->setVisible(phrase);
}

// The same fitting that TAutoLoginActionForm uses for its grid.
void TConnectionsPage::FitConnectionGridColumns()
{
    FitActionGridColumns(*StringGrid1);
}
