// A plain text view that stands in for the terminal window until the emulating one is wired in:
// it shows received text, selects rows and copies them as the terminal does (CR LF after each).
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

class TTerminalStandIn : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TTerminalStandIn(QWidget* parent = nullptr);

    // May be called from any thread; the text is shown on the window's own thread.
    void WriteString(std::string_view text);
    bool HasSelection() const;
    // Each selected row followed by CR LF.
    void CopyToClipboard();
    void ClearSelection();

private:
    Q_INVOKABLE void ShowText(const QString& text);
};
