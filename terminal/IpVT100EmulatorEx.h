// The VT100 emulator the connection program uses: the eight ANSI colours come from three tables
// (foreground, background, bold foreground) that read and write as text, bold text takes the bold
// colour of the current foreground, and keys can be handed back to the window after the key mapping.
#pragma once

#include "terminal/IpTermEmulator.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

using TIpColorTable = std::array<TIpColor, 8>;

// Black, red, green, yellow, blue, magenta, cyan, white.
inline constexpr TIpColorTable kIpBasePalette = {0x000000, 0x000080, 0x008000, 0x008080,
                                                 0x800000, 0x800080, 0x808000, 0xC0C0C0};
// Each colour byte of the base palette raised by 128, at most 255.
inline constexpr TIpColorTable kIpBoldPalette = {0x808080, 0x8080FF, 0x80FF80, 0x80FFFF,
                                                 0xFF8080, 0xFF80FF, 0xFFFF80, 0xFFFFFF};

// "Black=$0; Red=$80; ... White=$C0C0C0; "
std::string ColorTableText(const TIpColorTable& table);
// Takes the entries of text (names without regard to case, values decimal or "$" hexadecimal,
// separated by ";" or CR) into table; returns how many were taken. Bad entries are skipped.
int32_t ParseColorTableText(std::string_view text, TIpColorTable& table);

class TIpVT100EmulatorEx : public TIpVT100Emulator
{
public:
    void ExecuteCommand() override;
    void SelectForeColor(int32_t code) override;
    void SelectBackColor(int32_t code) override;
    // The VT100 key mapping; with HandleHookedKeys the key comes back to the caller even when the
    // table sent it.
    void KeyDown(uint16_t& key, uint8_t shift) override;
    void ResetToNew() override;

    bool HandleHookedKeys() const { return handleHookedKeys_; }
    void SetHandleHookedKeys(bool on) { handleHookedKeys_ = on; }

    std::string ForeColorsStr() const { return ColorTableText(foreColors_); }
    std::string BackColorsStr() const { return ColorTableText(backColors_); }
    std::string BoldColorsStr() const { return ColorTableText(boldColors_); }
    // A text without a single usable entry restores the table's defaults.
    void SetForeColorsStr(std::string_view text);
    void SetBackColorsStr(std::string_view text);
    void SetBoldColorsStr(std::string_view text);
    const TIpColorTable& ForeColors() const { return foreColors_; }
    const TIpColorTable& BackColors() const { return backColors_; }
    const TIpColorTable& BoldColors() const { return boldColors_; }

private:
    // The bold colour that belongs to the last SGR 30-37 foreground; before any, that of the
    // default foreground.
    TIpColor PendingBoldColor() const;

    TIpColorTable foreColors_ = kIpBasePalette;
    TIpColorTable boldColors_ = kIpBoldPalette;
    TIpColorTable backColors_ = kIpBasePalette;
    bool handleHookedKeys_ = false;
    std::optional<TIpColor> pendingBold_;
};
