// The colours of the editor's lines, kept beside the text rather than in it: for each line its
// runs of kinds, whether it has been coloured at all, whether its runs are on screen yet, and the
// replace dialog's marks over them. The widget fills it from the lexer and paints from it; the RTF
// export, printing and the tests read it.
#pragma once

#include "scrivel/editor/PickBasicSyntax.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace scrivel {

// A stretch of a line shown in its own colour and style over its runs (the replace dialog's mark).
struct TextMark
{
    int start = 0;
    int length = 0;
    TColor colour = clDefault;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const TextMark&, const TextMark&) = default;
};

// A stretch of a line as it is shown: its kind, and the mark over it if there is one.
struct ShownRun
{
    int start = 0;
    int length = 0;
    StyleKind kind = StyleKind::Text;
    std::optional<TextMark> mark;
    friend bool operator==(const ShownRun&, const ShownRun&) = default;
};

// A change of the text: at column of row, removed characters (a line break counts one) gave way to
// the inserted lines' lengths (one entry for text without a line break, two for a single break...).
struct TextEdit
{
    int row = 0;
    int column = 0;
    int removed = 0;
    std::vector<int> inserted{0};
    // Whether the inserted text holds anything besides line breaks.
    bool insertedText = false;
    // The kind the inserted characters take; without one, that of the character before them.
    std::optional<StyleKind> typedKind;
};

class ColourStore
{
public:
    // Lines of these lengths, none coloured yet (an empty one has nothing to colour).
    void Reset(const std::vector<int>& lengths);
    std::size_t LineCount() const { return lines_.size(); }
    int Length(int row) const { return lines_[static_cast<std::size_t>(row)].length; }

    bool IsColoured(int row) const { return lines_[static_cast<std::size_t>(row)].coloured; }
    // Runs covering the line whole; a line not yet coloured shows as text.
    void SetRuns(int row, std::vector<StyleRun> runs);
    const std::vector<StyleRun>& Runs(int row) const { return lines_[static_cast<std::size_t>(row)].runs; }
    // The kind of a character; text for a line not yet coloured and past its end.
    StyleKind KindAt(int row, int column) const;

    // Whether the screen shows the line's runs as they stand; every change of them clears it.
    bool IsShown(int row) const { return lines_[static_cast<std::size_t>(row)].shown; }
    void SetShown(int row, bool shown = true) { lines_[static_cast<std::size_t>(row)].shown = shown; }

    // A prefix of length characters of one kind put in front of the line (line numbers), and taken
    // off again; the rest of the line keeps its runs.
    void AddPrefix(int row, int length, StyleKind kind);
    void DropPrefix(int row, int length);

    // Marks stay until cleared or until the text changes.
    void AddMark(int row, const TextMark& mark);
    bool HasMarks() const { return !marks_.empty(); }
    // Takes every mark off; returns the rows that had one.
    std::vector<int> ClearMarks();
    // The line as shown: its runs, cut where a mark lies over them.
    std::vector<ShownRun> Shown(int row) const;

    // Follows a change of the text. Characters typed into a coloured line take the kind of the
    // character before them (the first of a line, that of the one after); a line break typed or
    // removed keeps both parts' runs. Lines made of several inserted lines of text are left
    // uncoloured, as are lines the change cannot be followed into. Returns false when the edit
    // does not fit the lines kept (the caller resets them).
    bool Apply(const TextEdit& edit);

private:
    struct Line
    {
        int length = 0;
        bool coloured = false;
        bool shown = false;
        std::vector<StyleRun> runs;
    };
    static std::vector<StyleKind> Kinds(const Line& line);

    std::vector<Line> lines_;
    std::vector<std::pair<int, TextMark>> marks_; // by row; few, and only while a question is up
};

} // namespace scrivel
