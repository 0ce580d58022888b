// The editor's font dialog: the fixed-pitch families of this system, their styles and a size.
// A family counts as fixed pitch when the font list says so or when its letters, digits and stops
// are all one width (fontconfig calls some such fonts proportional), and the family the editor
// shows is always listed, so the dialog starts on the font in use, in its regular style.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QListWidget;
class QSpinBox;

class TFontDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFontDialog(QWidget* parent = nullptr);

    // Starts on the family that current really resolves to here, its regular style and its size.
    void SetCurrentFont(const QFont& current);
    // The chosen family, style and point size; bold and italic as the style has them.
    QFont CurrentFont() const;

    QListWidget* FamilyList;
    QListWidget* StyleList;
    QSpinBox* SizeBox;
    QLabel* SampleLabel;

private:
    // Lists the chosen family's styles with its regular one chosen.
    void ShowStyles();
    void ShowSample();
};

// The upright style of normal weight among a family's styles ("Book", "Regular", ...); empty when
// the family lists none.
QString RegularStyle(const QString& family);

// Whether the glyphs of the family's regular style are all one width: as the font list says, or
// measured on letters, digits and stops.
bool IsFixedPitchFamily(const QString& family);
