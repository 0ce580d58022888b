// The main window's questions answered No and its messages printed, for benchmarks that run the
// window offscreen without anyone to answer.
#pragma once

#include "tarnlink/app/TarnPrompts.h"

#include <cstdio>
#include <optional>

class SilentPrompts : public TTarnPrompts
{
public:
    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString&,
                                    QMessageBox::StandardButtons) override
    {
        return QMessageBox::No;
    }
    void Tell(QWidget*, const QString& text, QMessageBox::Icon) override
    {
        std::fprintf(stderr, "  (told: %s)\n", text.toLocal8Bit().constData());
    }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override { return std::nullopt; }
};
