/*
 * Reads and writes the main window's settings in a QSettings store, one key per value, and turns
 * the font styles into text and back. Loading applies only the keys present and stops at the first
 * value of the wrong kind; saving writes every key, syncs the store and throws if the store
 * reports an error.
 */
#include "tarnlink/app/core/ScreenSettings.h"

#include "common/OmbryStringManip.h"

#include <QSettings>
#include <algorithm>
#include <cctype>

namespace {

std::optional<int> ReadInt(QSettings& store, const char* name)
{
    // An absent key gives nullopt, so the caller's current value stays.
    if (!store.contains(name))
        return std::nullopt;
    bool ok = false;
    // A value such as "abc" fails toInt and throws instead of becoming 0.
    const int value = store.value(name).toInt(&ok);
    if (!ok)
        throw ESettingsError(std::string("Invalid data type for '") + name + "'");
    return value;
}

std::optional<std::string> ReadText(QSettings& store, const char* name)
{
    if (!store.contains(name))
        return std::nullopt;
    const QVariant value = store.value(name);
    // A string list converts to a string, yet it is refused all the same.
    if (!value.canConvert<QString>() || value.typeId() == QMetaType::QStringList)
        throw ESettingsError(std::string("Invalid data type for '") + name + "'");
    return value.toString().toStdString();
}

} // namespace

std::string FontStyleText(const TFontStyles& styles)
{
    std::string text;
    // Bold and italic alone give "bold,italic,".
    if (styles.bold)
        text += "bold,";
    if (styles.italic)
        text += "italic,";
    if (styles.underline)
        text += "underline,";
    if (styles.strikeout)
        text += "strikeout";
    return text;
}

TFontStyles ParseFontStyle(const std::string& text)
{
    const std::string lower = Lower(text);
    // A substring search on the lowered text, so "Bold Italic" and "BOLD;ITALIC" both give bold
    // and italic.
    auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    return {has("bold"), has("italic"), has("underline"), has("strikeout")};
}

void LoadScreenSettings(QSettings& store, TScreenSettings& settings)
{
    // The flags are stored as numbers; any value other than 0 is true.
    if (auto value = ReadInt(store, "LaunchOnConnect"))
        settings.launchOnConnect = *value != 0;
    if (auto value = ReadInt(store, "ShrinkOnSVCConnect"))
        settings.shrinkOnSvcConnect = *value != 0;
    if (auto value = ReadText(store, "FontName"))
        settings.fontName = *value;
    if (auto value = ReadInt(store, "FontSize"))
        settings.fontSize = *value;
    if (auto value = ReadText(store, "FontStyle"))
        settings.fontStyle = ParseFontStyle(*value);
    if (auto value = ReadInt(store, "AppHeight"))
        settings.appHeight = *value;
    if (auto value = ReadInt(store, "AppWidth"))
        settings.appWidth = *value;
}

void SaveScreenSettings(QSettings& store, const TScreenSettings& settings)
{
    store.setValue("LaunchOnConnect", settings.launchOnConnect ? 1 : 0);
    store.setValue("ShrinkOnSVCConnect", settings.shrinkOnSvcConnect ? 1 : 0);
    store.setValue("FontName", QString::fromStdString(settings.fontName));
    store.setValue("FontSize", settings.fontSize);
    store.setValue("AppHeight", settings.appHeight);
    store.setValue("AppWidth", settings.appWidth);
    store.setValue("FontStyle", QString::fromStdString(FontStyleText(settings.fontStyle)));
    // sync writes at once, so status reports a failed write here.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw ESettingsError("Failed to write settings to " + store.fileName().toStdString());
}

int HeightToSave(int windowHeight, bool isShrunk, int savedHeight)
{
    // Shrunk with 560 kept gives 560; not shrunk, or nothing kept yet (-1 before the first
    // showing), gives the window's own height.
    return isShrunk && savedHeight > 0 ? savedHeight : windowHeight;
}

int ClampToScreen(int stored, int available)
{
    // Stored 5000 with 1040 available gives 1040; stored 0 gives 1, and max keeps the upper bound
    // at least 1 even with nothing available.
    return std::clamp(stored, 1, std::max(1, available));
}
