// The "Quorl Decoder" dialog: works out the answer to a PIN challenge by hand from a time stamp
// typed in (and, for version 2, the connection's phrase) and puts a version 2 answer on the
// clipboard. Made once by the main window and kept; shown without being modal.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QRadioButton;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Shows the dialog; a phrase (the current connection's) replaces the one in PhraseEdit.
    void Open(const std::optional<std::string>& phrase);
    // The time stamp as the mask shows it: 8 characters, blanks as spaces.
    std::string MaskText() const;

    QLineEdit* MaskEdit1;
    QRadioButton* QL1Radio;
    QRadioButton* ql2Radio;
    QLabel* PhraseCaption;
    QLineEdit* PhraseEdit;
    QLabel* Label2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ql2RadioClick();
    void MaskEdit1Change();
};
