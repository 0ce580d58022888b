/*
 * Fills the font dialog with this system's fixed-pitch families, lets the user choose a family,
 * style and point size, and shows a sample of the choice. Choosing a family makes ShowStyles
 * refill the style list and select the upright style of normal weight that RegularStyle finds. Any
 * change of style or size repaints the sample from CurrentFont. SetCurrentFont adds the font in
 * use when the pitch filter left it out, so the dialog can always start on it. IsFixedPitchFamily
 * trusts the font database first and otherwise measures a probe string in the family's regular
 * style.
 */
#include "scrivel/app/FontDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace {

// Italic or oblique ("Oblique" does not count as italic in the font list's own query).
bool Slanted(const QString& family, const QString& style)
{
    // Resolves the style to a real font and reads its style, so oblique faces count as slanted as
    // well as italic ones; the size only has to be valid.
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

} // namespace

QString RegularStyle(const QString& family)
{
    QString regular;
    // Read only once regular has been set, so its starting value never decides anything.
    int bestDistance = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (Slanted(family, style))
            continue;
        // Distance from normal weight, for example 100 for a Light at 300 against Normal at 400,
        // and also 100 for a Medium at 500; on a tie the style listed first stays, because the
        // test is strictly less.
        const int distance = std::abs(QFontDatabase::weight(family, style) - QFont::Normal);
        if (regular.isEmpty() || distance < bestDistance) {
            regular = style;
            bestDistance = distance;
        }
    }
    // A family with only slanted faces has no upright candidate, so its first listed style stands
    // in; the result stays empty only when the family lists no styles.
    if (regular.isEmpty() && !QFontDatabase::styles(family).isEmpty())
        regular = QFontDatabase::styles(family).first(); // italic faces only
    return regular;
}

bool IsFixedPitchFamily(const QString& family)
{
    if (QFontDatabase::isFixedPitch(family))
        return true;
    // Font merging is off, so a glyph missing from the family fails inFont instead of being
    // measured in a substitute font.
    QFont font(family);
    font.setStyleName(RegularStyle(family));
    font.setStyleStrategy(QFont::NoFontMerging); // another family's glyphs would measure that one
    const QFontMetricsF metrics(font);
    // Wide and narrow letters, a digit and a stop: in a proportional face "M" and "i" differ in
    // width, so the loop below returns false on the first mismatch.
    const QString probe = QStringLiteral("MWil0.");
    // The width of "M" is the reference that every probe character must match exactly.
    const qreal width = metrics.horizontalAdvance(probe.at(0));
    for (const QChar c : probe) {
        if (!metrics.inFont(c) || metrics.horizontalAdvance(c) != width)
            return false;
    }
    // A width of zero means nothing measurable was drawn, so such a family does not count as fixed
    // pitch.
    return width > 0;
}

TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("FontDialog1");
    setWindowTitle("Font");

    FamilyList = new QListWidget(this);
    StyleList = new QListWidget(this);
    SizeBox = new QSpinBox(this);
    // Point sizes from 1 to 200; SetCurrentFont rounds the current size into this range.
    SizeBox->setRange(1, 200);
    SampleLabel = new QLabel("AaBbYyZz", this);
    SampleLabel->setAlignment(Qt::AlignCenter);
    SampleLabel->setMinimumHeight(48);

    // Each family is measured here once, when the dialog is built, and private families are left
    // out.
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family) && IsFixedPitchFamily(family))
            FamilyList->addItem(family);
    }

    auto* fields = new QGridLayout;
    auto label = [this, fields](const QString& text, QWidget* buddy, int column) {
        auto* caption = new QLabel(text, this);
        caption->setBuddy(buddy); // Alt and the letter go to the list
        fields->addWidget(caption, 0, column);
    };
    label("&Font:", FamilyList, 0);
    label("Font st&yle:", StyleList, 1);
    label("&Size:", SizeBox, 2);
    fields->addWidget(FamilyList, 1, 0);
    fields->addWidget(StyleList, 1, 1);
    fields->addWidget(SizeBox, 1, 2, Qt::AlignTop);
    // The family list gets three shares of the width and the style list two; the size column only
    // takes what the spin box needs.
    fields->setColumnStretch(0, 3);
    fields->setColumnStretch(1, 2);

    auto* sample = new QGroupBox("Sample", this);
    auto* sampleLayout = new QVBoxLayout(sample);
    sampleLayout->addWidget(SampleLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(sample);
    layout->addWidget(buttons);
    resize(460, 340);

    // A family change calls ShowStyles, which ends in ShowSample; the style list's own signal is
    // blocked while ShowStyles refills it.
    connect(FamilyList, &QListWidget::currentRowChanged, this, &TFontDialog::ShowStyles);
    connect(StyleList, &QListWidget::currentRowChanged, this, &TFontDialog::ShowSample);
    connect(SizeBox, &QSpinBox::valueChanged, this, &TFontDialog::ShowSample);
}

void TFontDialog::SetCurrentFont(const QFont& current)
{
    // QFontInfo gives the family the font really resolved to, so a requested family that is
    // missing here shows as the one standing in for it.
    const QFontInfo shown(current);
    const QString family = shown.family();
    // MatchFixedString compares without case, so "courier new" finds "Courier New".
    QList<QListWidgetItem*> found = FamilyList->findItems(family, Qt::MatchFixedString);
    if (found.isEmpty()) {
        // A family that failed the pitch test is listed anyway; it is looked up again after the
        // sort because sorting moves items.
        FamilyList->addItem(family);
        FamilyList->sortItems();
        found = FamilyList->findItems(family, Qt::MatchFixedString);
    }
    // A font set by pixel size reports a point size of -1, so the resolved size is used instead;
    // for example 13 pixels at 96 dpi gives 9.75 points, shown as 10.
    const qreal points = current.pointSizeF() > 0 ? current.pointSizeF() : shown.pointSizeF();
    // The size is set before the family, so every sample painted after this already has it.
    SizeBox->setValue(static_cast<int>(std::lround(points)));
    FamilyList->setCurrentItem(found.first());
    // setCurrentItem emits nothing when the row does not change, so the styles are listed here as
    // well.
    ShowStyles(); // also when the family was already the chosen one
    FamilyList->scrollToItem(found.first());
}

QFont TFontDialog::CurrentFont() const
{
    // Either list may have no current item; with an empty style the font keeps QFont's default
    // style, italic and weight.
    const QString family = FamilyList->currentItem() ? FamilyList->currentItem()->text() : QString();
    const QString style = StyleList->currentItem() ? StyleList->currentItem()->text() : QString();
    QFont font(family);
    if (!style.isEmpty()) {
        font.setStyleName(style);
        // Italic and weight are copied from what the database reports for this style, so the font
        // carries them along with the style name.
        font.setItalic(Slanted(family, style));
        font.setWeight(static_cast<QFont::Weight>(QFontDatabase::weight(family, style)));
    }
    // Whole points only, as the spin box holds them.
    font.setPointSize(SizeBox->value());
    return font;
}

void TFontDialog::ShowStyles()
{
    const QString family = FamilyList->currentItem() ? FamilyList->currentItem()->text() : QString();
    // Blocks currentRowChanged while the list is cleared and refilled, so the sample is painted
    // once at the end instead of for each passing row.
    const QSignalBlocker quiet(StyleList);
    StyleList->clear();
    StyleList->addItems(QFontDatabase::styles(family));
    // MatchExactly is case sensitive, which suits the database's own style names compared with
    // themselves.
    const QList<QListWidgetItem*> regular = StyleList->findItems(RegularStyle(family), Qt::MatchExactly);
    if (!regular.isEmpty())
        StyleList->setCurrentItem(regular.first());
    // Runs even when no regular style was found; the sample then shows the family without a chosen
    // style.
    ShowSample();
}

void TFontDialog::ShowSample()
{
    SampleLabel->setFont(CurrentFont());
}
