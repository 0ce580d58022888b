/*
 * Keeps, for each line of a document, its length, its style runs, whether it is coloured and
 * whether it is shown, plus a list of marks laid over rows. Reset and SetRuns fill lines,
 * AddPrefix and DropPrefix shift a line's colouring, and Apply rewrites the lines an edit spans
 * while carrying colours across it. Shown merges a line's runs with its marks into what is
 * displayed. SetRuns, AddPrefix, DropPrefix and the mark calls clear the shown flag of each line
 * they touch, and Apply drops every mark before it changes lines.
 */
#include "scrivel/editor/ColourStore.h"

#include <algorithm>

namespace scrivel {

void ColourStore::Reset(const std::vector<int>& lengths)
{
    lines_.assign(lengths.size(), Line{});
    for (std::size_t row = 0; row < lengths.size(); ++row) {
        lines_[row].length = lengths[row];
        lines_[row].coloured = lengths[row] == 0; // an empty line has nothing to colour
    }
    marks_.clear();
}

void ColourStore::SetRuns(int row, std::vector<StyleRun> runs)
{
    Line& line = lines_[static_cast<std::size_t>(row)];
    line.runs = std::move(runs);
    // The length becomes the end of the last run, so the runs are taken to reach the line's end;
    // no runs gives length 0.
    line.length = line.runs.empty() ? 0 : line.runs.back().start + line.runs.back().length;
    line.coloured = true;
    line.shown = false;
}

StyleKind ColourStore::KindAt(int row, int column) const
{
    // The first run holding the column wins, and a column in no run, as in any uncoloured line,
    // reads as Text.
    for (const StyleRun& run : Runs(row))
        if (column >= run.start && column < run.start + run.length)
            return run.kind;
    return StyleKind::Text;
}

void ColourStore::AddPrefix(int row, int length, StyleKind kind)
{
    Line& line = lines_[static_cast<std::size_t>(row)];
    line.length += length;
    line.shown = false;
    // An uncoloured line keeps no runs, so only its length grows.
    if (!line.coloured)
        return;
    for (StyleRun& run : line.runs)
        run.start += length;
    line.runs.insert(line.runs.begin(), {0, length, kind});
}

void ColourStore::DropPrefix(int row, int length)
{
    Line& line = lines_[static_cast<std::size_t>(row)];
    // Kinds are taken before the length shrinks; dropping 3 from 10 columns keeps columns 3 to 9,
    // renumbered from 0, and dropping more than the line holds leaves no runs.
    const std::vector<StyleKind> kinds = Kinds(line);
    line.length = std::max(line.length - length, 0);
    line.shown = false;
    if (line.coloured)
        line.runs = ToRuns({kinds.begin() + std::min(length, static_cast<int>(kinds.size())), kinds.end()});
}

void ColourStore::AddMark(int row, const TextMark& mark)
{
    marks_.emplace_back(row, mark);
    lines_[static_cast<std::size_t>(row)].shown = false;
}

std::vector<int> ColourStore::ClearMarks()
{
    std::vector<int> rows;
    // A row with several marks is reported once per mark, and a row past the current lines is
    // reported but not touched.
    for (const auto& [row, mark] : marks_) {
        if (static_cast<std::size_t>(row) < lines_.size())
            lines_[static_cast<std::size_t>(row)].shown = false;
        rows.push_back(row);
    }
    marks_.clear();
    return rows;
}

std::vector<ShownRun> ColourStore::Shown(int row) const
{
    std::vector<ShownRun> shown;
    for (const StyleRun& run : Runs(row))
        shown.push_back({run.start, run.length, run.kind, std::nullopt});
    // An uncoloured line shows as one Text run over its whole length.
    if (!IsColoured(row) && Length(row) > 0)
        shown.push_back({0, Length(row), StyleKind::Text, std::nullopt});
    for (const auto& [markRow, mark] : marks_) {
        if (markRow != row || mark.length <= 0)
            continue;
        // Cut the runs at the mark's ends and lay the mark over what lies between.
        const int markEnd = mark.start + mark.length;
        std::vector<ShownRun> cut;
        // For a run {0,10} and a mark from 3 to 7 this gives {0,3}, {3,4} carrying the mark, and
        // {7,3}; a later mark overrides an earlier one where they overlap.
        for (const ShownRun& run : shown) {
            const int end = run.start + run.length;
            const int inStart = std::clamp(mark.start, run.start, end);
            const int inEnd = std::clamp(markEnd, run.start, end);
            if (inStart > run.start)
                cut.push_back({run.start, inStart - run.start, run.kind, run.mark});
            if (inEnd > inStart)
                cut.push_back({inStart, inEnd - inStart, run.kind, mark});
            if (end > inEnd)
                cut.push_back({inEnd, end - inEnd, run.kind, run.mark});
        }
        shown = std::move(cut);
    }
    return shown;
}

std::vector<StyleKind> ColourStore::Kinds(const Line& line)
{
    // Columns outside every run stay Text, and run columns at or past the length are ignored.
    std::vector<StyleKind> kinds(static_cast<std::size_t>(line.length), StyleKind::Text);
    for (const StyleRun& run : line.runs)
        for (int column = run.start; column < run.start + run.length && column < line.length; ++column)
            kinds[static_cast<std::size_t>(column)] = run.kind;
    return kinds;
}

bool ColourStore::Apply(const TextEdit& edit)
{
    // A rejected edit returns false with nothing changed, marks included.
    if (edit.row < 0 || static_cast<std::size_t>(edit.row) >= lines_.size() || edit.column < 0 ||
        edit.column > Length(edit.row) || edit.removed < 0 || edit.inserted.empty())
        return false;
    // The last line the removal reaches, and where the part of it that stays begins.
    std::size_t last = static_cast<std::size_t>(edit.row);
    int tail = edit.column + edit.removed;
    // A line break counts as one column: with lengths 5 and 3, column 4 and 4 removed, tail 8
    // exceeds 5, drops to 2 and ends on the next line.
    while (tail > lines_[last].length) {
        tail -= lines_[last].length + 1;
        if (++last == lines_.size())
            return false;
    }
    // Marks are dropped only once the edit is known to fit.
    ClearMarks();

    const Line& first = lines_[static_cast<std::size_t>(edit.row)];
    const Line& end = lines_[last];
    const std::vector<StyleKind> before = Kinds(first), after = Kinds(end);
    StyleKind typed = StyleKind::Text;
    // New text takes the given kind, else the kind just before the edit, else the kind just after
    // the removal, else Text.
    if (edit.typedKind)
        typed = *edit.typedKind;
    else if (edit.column > 0)
        typed = before[static_cast<std::size_t>(edit.column - 1)];
    else if (tail < end.length)
        typed = after[static_cast<std::size_t>(tail)];

    // Several lines of new text are not typing: the rules colour them afresh when they are shown.
    const std::size_t count = edit.inserted.size();
    const bool follow = count == 1 || !edit.insertedText;
    std::vector<Line> made(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<StyleKind> kinds;
        if (i == 0)
            kinds.assign(before.begin(), before.begin() + edit.column);
        // Each entry of inserted is the length of one new line; a negative length counts as 0.
        kinds.insert(kinds.end(), static_cast<std::size_t>(std::max(edit.inserted[i], 0)), typed);
        if (i + 1 == count)
            kinds.insert(kinds.end(), after.begin() + tail, after.end());
        Line& line = made[i];
        line.length = static_cast<int>(kinds.size());
        // A new line stays coloured only if colours are followed and each old line whose part it
        // carries was coloured.
        line.coloured = follow && (i > 0 || first.coloured) && (i + 1 < count || end.coloured);
        if (line.coloured)
            line.runs = ToRuns(kinds);
    }
    const auto from = lines_.begin() + edit.row;
    const auto to = lines_.begin() + static_cast<std::ptrdiff_t>(last) + 1;
    // The old rows from edit.row to last are overwritten by the new lines, and the surplus is
    // inserted or erased.
    const std::size_t common = std::min<std::size_t>(count, static_cast<std::size_t>(to - from));
    std::move(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(common), from);
    if (count > common)
        lines_.insert(to, std::make_move_iterator(made.begin() + static_cast<std::ptrdiff_t>(common)),
                      std::make_move_iterator(made.end()));
    else
        lines_.erase(from + static_cast<std::ptrdiff_t>(common), to);
    return true;
}

} // namespace scrivel
